/*
 * Tests BurnReportStream, which is fed the burn's reply one byte at a time and signals refresh,
 * finish or failure events, and also tests ReadKiB and BurnPercent. The cases pin the byte
 * formats. A B flag is followed by four KiB digits and two further bytes. An F stands alone. An E
 * is followed by eight bytes whose middle six are the address. While the stream waits for a flag,
 * any other byte only refreshes the current percentage.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "protocol/burn_report.h"
#include "protocol/flash_commands.h"

namespace torvel {
namespace {

using Event = BurnReportStream::Event;

struct Seen {
  Event event;
  int percent;
  bool operator==(const Seen& o) const { return event == o.event && percent == o.percent; }
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "{" << static_cast<int>(s.event) << ", " << s.percent << "}";
}

// Feeds the bytes one at a time, as the burn hands them over, and keeps every completed report.
std::vector<Seen> FeedAll(BurnReportStream& stream, const std::string& bytes) {
  std::vector<Seen> seen;
  for (char c : bytes) {
    const Event e = stream.Feed(static_cast<uint8_t>(c));
    // Only events other than None are kept, so each case lists completed reports and stray bytes,
    // not every byte fed.
    if (e != Event::None) seen.push_back({e, stream.Percent()});
  }
  return seen;
}

TEST(BurnReport, Streams) {
  struct Case {
    const char* name;
    int32_t burnBytes;
    std::string bytes;
    std::vector<Seen> expected;
  };
  // The percentage is the burnt bytes (KiB times 1024) over burnBytes. B0256 gives 262144 of
  // 1048576, which is 25%, and B0100 in the error case gives 102400, truncated to 9%. In "B0F02",
  // ReadKiB stops at the F and reads 0.
  const Case cases[] = {
      {"0512 KiB of 1 MiB is 50%", 1048576, "B0512\r\n", {{Event::Refresh, 50}}},
      {"progress then finish", 1048576, "B0256..B1024..F",
       {{Event::Refresh, 25}, {Event::Refresh, 100}, {Event::Finished, 100}}},
      {"more than burnBytes shows 0", 1048576, "B2048xx", {{Event::Refresh, 0}}},
      {"negative shows 0", 1048576, "B-512xx", {{Event::Refresh, 0}}},
      {"stray bytes only refresh, 0 before the first report", 1048576, "\r\nB0512xx\r",
       {{Event::Refresh, 0}, {Event::Refresh, 0}, {Event::Refresh, 50}, {Event::Refresh, 50}}},
      {"finish as the first report", 1048576, "F", {{Event::Finished, 100}}},
      {"burnBytes 0 never divides", 0, "B0001xxF", {{Event::Refresh, 0}, {Event::Finished, 100}}},
      {"an F inside a report body is data", 4096, "B0F02xxB0004xx",
       {{Event::Refresh, 0}, {Event::Refresh, 100}}},
      {"error report", 1048576, "B0100xxE#0A1B2C#", {{Event::Refresh, 9}, {Event::Failed, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BurnReportStream stream(c.burnBytes);
    EXPECT_EQ(FeedAll(stream, c.bytes), c.expected);
  }
}

TEST(BurnReport, ErrorAddressAndWhatIsStillNeeded) {
  BurnReportStream stream(1048576);
  EXPECT_TRUE(stream.AwaitingFlag());
  EXPECT_EQ(stream.Needed(), 1);
  stream.Feed('B');
  EXPECT_EQ(stream.Flag(), kBurnProgress);
  EXPECT_EQ(stream.Needed(), 6);
  FeedAll(stream, "0512x");
  EXPECT_EQ(stream.Needed(), 1);
  EXPECT_EQ(stream.Feed('x'), Event::Refresh);
  // 512 KiB is read as 512 × 1024 = 524288 bytes.
  EXPECT_EQ(stream.BurntBytes(), 524288);

  stream.Feed('E');
  EXPECT_EQ(stream.Needed(), 8);
  FeedAll(stream, "-1F0000");
  // The eighth byte after E completes the error, and the stream then waits for a new flag.
  EXPECT_EQ(stream.Feed('-'), Event::Failed);
  EXPECT_EQ(stream.ErrorAddress(), "1F0000");
  EXPECT_TRUE(stream.AwaitingFlag());
}

TEST(BurnReport, KiBDigitsReadLikeTextToInteger) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"0512", 512}, {" 12x", 12}, {"\t+7 ", 7}, {"-003", -3}, {"abcd", 0}, {"9999", 9999}, {"12 3", 12},
      {std::string("1\0" "23", 4), 1},
  };
  // Exactly four bytes are read each time. In the last case the NUL inside them ends the number
  // after the 1.
  for (const auto& [text, value] : cases)
    EXPECT_EQ(ReadKiB(reinterpret_cast<const uint8_t*>(text.data()), 4), value) << text;
}

TEST(BurnReport, PercentEdges) {
  EXPECT_EQ(BurnPercent(524288, 1048576), 50);
  EXPECT_EQ(BurnPercent(1048575, 1048576), 99);  // truncated
  EXPECT_EQ(BurnPercent(1048576, 1048576), 100);
  // 2097154 bytes of 1048576 is above 100%, which shows as 0.
  EXPECT_EQ(BurnPercent(1048577 * 2, 1048576), 0);
  EXPECT_EQ(BurnPercent(5, 0), 0);
  EXPECT_EQ(BurnPercent(-1024, 1048576), 0);
  // Equal values give 100 even when they are negative.
  EXPECT_EQ(BurnPercent(-1024, -1024), 100);
  EXPECT_EQ(BurnPercent(INT32_MIN, -1), 0);
  // The product wraps in 32 bits (as it always has) instead of overflowing.
  EXPECT_EQ(BurnPercent(30000000, 60000000), 0);
  EXPECT_EQ(BurnPercent(INT32_MAX, INT32_MAX), 0);
}

}  // namespace
}  // namespace torvel
