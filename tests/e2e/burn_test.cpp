/*
 * End-to-end tests drive flash address setting, chunk moves and the burn command against a virtual
 * receiver whose flash starts as a sample image. They then check the wire commands, the frontend's
 * progress and message boxes, and the flash bytes. Each test builds a Receiver, which opens the
 * simulated link and reads the chunk table, so SetFlashAddress, MoveChunk and Burn are then called
 * in that order on a receiver already queried. Report streams the simulator never produces come
 * from ScriptedBurnReceiver, a thread that answers on a pseudo-terminal and is read through a real
 * serial link.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e/protocol_fixture.h"
#include "image/chunk_header.h"
#include "link/time_source.h"
#include "protocol/flash_commands.h"
#include "sim/image_builder.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

using test::kQuick;
using test::RecordingFrontend;
using test::SimLink;
using test::Speedup;

constexpr uint32_t kMainSlot = 0x40000;  // the sample's main chunk: 256 KiB, four burn reports of 64 KiB
constexpr uint32_t kMainAt = 0x10000;    // behind the boot loader's slot

// Error boxes raised by the burn path belong to the wizard and carry the caption "Error"; the
// cases compare owner, text and caption field by field.
Message ErrorBoxOf(const std::string& text) { return WizardBox(text, "Error"); }

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A sample receiver, its table already read.
struct Receiver {
  // Members start in declaration order, so the link is open before the speedup applies. The table
  // is queried only on an open link and info stays empty otherwise, which each test catches with
  // its first ASSERT on Ok().
  explicit Receiver(sim::Faults faults = {}) : link(Options(faults)), speedup(kQuick) {
    if (link.Ok()) info = test::QueryReceiver(link, transfer);
  }
  // Static, so the member initializer can build the options before the link exists; the flash
  // holds the sample image with a main slot of kMainSlot bytes, plus any injected faults.
  static sim::Options Options(const sim::Faults& faults) {
    sim::Options o;
    o.flash = sim::SampleImage(kMainSlot);
    o.faults = faults;
    return o;
  }
  SimLink link;
  Speedup speedup;
  TransferSettings transfer;
  ReceiverInfo info;
};

TEST(BurnE2E, AddressTexts) {
  Receiver r;
  ASSERT_TRUE(r.link.Ok()) << r.link.Error();
  RecordingFrontend ui;
  // Addresses go out as decimal text: 65536 is 0x10000, the same value as kMainAt.
  EXPECT_TRUE(SetFlashAddress(r.link.Link(), ui, 0));
  EXPECT_TRUE(SetFlashAddress(r.link.Link(), ui, 65536));
  EXPECT_FALSE(SetFlashAddress(r.link.Link(), ui, 0x300000));  // outside the flash: the receiver says "E"
  // A refused address returns false without raising a message box.
  EXPECT_TRUE(ui.Messages().empty());
  const auto commands = r.link.Sim().Commands();
  EXPECT_TRUE(Contains(commands, "address 0"));
  EXPECT_TRUE(Contains(commands, "address 65536"));
  // The command must appear on the wire ended by a carriage return, not only in the simulator's
  // parsed command list.
  const std::string wire = "address 65536\r";
  const auto bytes = r.link.Sim().ReceivedBytes();
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), wire.begin(), wire.end()), bytes.end());
}

TEST(BurnE2E, MovedChunkBurnsBackWithItsPercentages) {
  Receiver r;
  ASSERT_TRUE(r.link.Ok()) << r.link.Error();
  ASSERT_EQ(r.info.chunks.size(), 3u);
  const std::vector<uint8_t> before = r.link.Sim().Flash();
  RecordingFrontend ui;
  ASSERT_TRUE(SetFlashAddress(r.link.Link(), ui, kMainAt));
  // The move command this sends carries 262144, which is kMainSlot, as checked below.
  ASSERT_TRUE(MoveChunk(r.link.Link(), r.info, 1, r.info.chunks[1].offset));
  ASSERT_TRUE(Burn(r.link.Link(), ui, static_cast<int32_t>(kMainSlot))) << r.link.Sim().Log();

  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_TRUE(Contains(r.link.Sim().Commands(), "move " + std::to_string(r.info.chunks[1].id) + " 262144"));
  // Four reports of 64 KiB over 262144 bytes give 25, 50, 75 and 100; the trailing 100 comes from
  // the finish, so there are five updates in all.
  EXPECT_EQ(ui.ProgressOf(Phase::Burn), (std::vector<int>{25, 50, 75, 100, 100}));
  EXPECT_EQ(ui.PercentTextsOf(Phase::Burn), (std::vector<std::string>{"25%", "50%", "75%", "100%", "100%"}));
  EXPECT_EQ(r.link.Sim().Burns(), 1);
  // The burn wrote the moved chunk back, so the flash matches the bytes read before.
  EXPECT_EQ(r.link.Sim().Flash(), before);
}

TEST(BurnE2E, NoCrcChunkMovedByItsLengthAndNothingToMeasureAgainst) {
  Receiver r;
  ASSERT_TRUE(r.link.Ok()) << r.link.Error();
  const std::vector<uint8_t> before = r.link.Sim().Flash();
  RecordingFrontend ui;
  // The address is 0x10000 + 0x40000 = 0x50000, just past the main chunk's slot.
  ASSERT_TRUE(SetFlashAddress(r.link.Link(), ui, kMainAt + kMainSlot));
  ASSERT_TRUE(MoveChunk(r.link.Link(), r.info, 2, 0));
  ASSERT_TRUE(Burn(r.link.Link(), ui, 0)) << r.link.Sim().Log();
  // The move names the chunk by its id in decimal, with offset 0.
  EXPECT_TRUE(Contains(r.link.Sim().Commands(), "move 83558656 0"));
  // burnBytes 0: every report shows 0 until the end.
  const auto percents = ui.ProgressOf(Phase::Burn);
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::all_of(percents.begin(), percents.end() - 1, [](int p) { return p == 0; }));
  EXPECT_EQ(r.link.Sim().Flash(), before);
}

TEST(BurnE2E, MoveRefused) {
  Receiver r;
  ASSERT_TRUE(r.link.Ok()) << r.link.Error();
  ReceiverInfo unknown = r.info;
  unknown.chunks[0].id = 0x12345678;  // not in the receiver's flash: it answers "E"
  EXPECT_FALSE(MoveChunk(r.link.Link(), unknown, 0, 0));
  // Row 3 is past the three-row table and -1 is negative; both fail before any command is sent, so
  // the last command is still the refused move.
  EXPECT_FALSE(MoveChunk(r.link.Link(), r.info, 3, 0));  // no such row: nothing sent
  EXPECT_FALSE(MoveChunk(r.link.Link(), r.info, -1, 0));
  // 305419896 is 0x12345678 written in decimal.
  EXPECT_EQ(r.link.Sim().Commands().back(), "move 305419896 0");
}

TEST(BurnE2E, Failures) {
  struct Case {
    const char* name;
    int burnErrorAtKiB;
    uint32_t address;
    std::vector<Message> messages;
  };
  // In the first case the error comes 128 KiB into a burn that starts at 0x10000, so the reported
  // address is 0x10000 + 0x20000 = 0x30000. The second case relies on the address 0x1F0000 for its
  // failure.
  const Case cases[] = {
      {"error report after 128 KiB", 128, kMainAt,
       {ErrorBoxOf("Burn Flash error, error address:030000"), AppBox("burn error!")}},
      {"RAM does not fit at the address", -1, 0x1F0000,
       {ErrorBoxOf("Burn Address or memory error!"), AppBox("burn error!")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Faults faults;
    faults.burnErrorAtKiB = c.burnErrorAtKiB;
    Receiver r(faults);
    ASSERT_TRUE(r.link.Ok()) << r.link.Error();
    RecordingFrontend ui;
    ASSERT_TRUE(SetFlashAddress(r.link.Link(), ui, c.address));
    ASSERT_TRUE(MoveChunk(r.link.Link(), r.info, 1, kMainSlot));
    EXPECT_FALSE(Burn(r.link.Link(), ui, static_cast<int32_t>(kMainSlot)));
    const auto messages = ui.Messages();
    // A count mismatch stops the case before the loop can index past the shorter list; the log
    // shows what the receiver saw.
    ASSERT_EQ(messages.size(), c.messages.size()) << r.link.Sim().Log();
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].owner, c.messages[i].owner);
      EXPECT_EQ(messages[i].text, c.messages[i].text);
      EXPECT_EQ(messages[i].caption, c.messages[i].caption);
    }
    // A failed burn is not counted by the simulator.
    EXPECT_EQ(r.link.Sim().Burns(), 0);
  }
}

// A receiver that the test scripts byte for byte on a pseudo-terminal: it echoes the command text (or not),
// answers "burn\r" with the script at once and then falls silent, for report streams the virtual receiver
// never sends.
class ScriptedBurnReceiver {
 public:
  // Raw mode lets bytes pass unchanged, with no line editing or terminal echo. If openpty fails
  // the test fails, no thread starts and Path stays empty.
  ScriptedBurnReceiver(bool echo, std::string script) : echo_(echo), script_(std::move(script)) {
    termios raw{};
    cfmakeraw(&raw);
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    path_ = name;
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is set and the thread joined before the descriptors close, so Run never polls a closed
  // master.
  ~ScriptedBurnReceiver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  ScriptedBurnReceiver(const ScriptedBurnReceiver&) = delete;
  ScriptedBurnReceiver& operator=(const ScriptedBurnReceiver&) = delete;

  const std::string& Path() const { return path_; }

 private:
  // Loops until every byte is written; a short write resumes at the first unsent byte, and a
  // failed write is tried again.
  void Send(const std::string& bytes) const {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t r = write(master_, bytes.data() + done, bytes.size() - done);
      if (r > 0) done += static_cast<size_t>(r);
    }
  }

  // Polls with a 5 ms timeout so stop_ is seen quickly. Bytes gather into one line that must equal
  // "burn\r" exactly. Once answered, later reads are taken but ignored, so the receiver stays
  // silent and the burn has to time out.
  void Run() {
    std::string line;
    bool answered = false;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      char buf[64];
      const ssize_t r = read(master_, buf, sizeof buf);
      for (ssize_t i = 0; i < r && !answered; ++i) {
        // Each byte is echoed as it arrives, before the match, so the link sees its command echoed
        // as it sends.
        if (echo_) Send(std::string(1, buf[i]));
        line += buf[i];
        if (line == "burn\r") {
          Send(script_);
          answered = true;
        }
      }
    }
  }

  bool echo_;
  std::string script_;
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the burn shows when the report stream breaks off, and how it reads the reports that do come.
TEST(BurnE2E, ReportStreams) {
  struct Case {
    const char* name;
    bool echo;
    std::string script;  // everything the receiver sends after the echo of "burn\r"
    bool ok;
    std::vector<std::string> percents;  // texts 1018 took, in order
    std::vector<Message> messages;
  };
  // 1048576 bytes is 1024 KiB, so a report "B0256" means 256/1024 = 25%.
  constexpr int32_t kBurnBytes = 1048576;
  // In the last case "B2048" is above 1024 KiB and shows 0%, and the stray bytes refresh the text
  // instead of failing the burn; a cut-short error report raises only the application box.
  const Case cases[] = {
      {"command not echoed", false, "", false, {},
       {ErrorBoxOf("Send burn Flash command failed!"), AppBox("burn error!")}},
      {"no reply to the command", true, "", false, {}, {ErrorBoxOf("No return data!"), AppBox("burn error!")}},
      {"no report after O", true, "O", false, {},
       {WizardBox("", "Burn Error: Read flag error!"), AppBox("burn error!")}},
      {"silence after a report", true, "OB0256\r\n", false, {"25%"},
       {WizardBox("25%", "Burn Error: Read flag error!"), AppBox("burn error!")}},
      {"progress report cut short", true, "OB0256\r\nB05", false, {"25%"},
       {WizardBox("25%", "Burn Error: Read burn length error!"), AppBox("burn error!")}},
      {"error report cut short", true, "OE#03", false, {}, {AppBox("burn error!")}},
      {"finished at once", true, "OF", true, {"100%"}, {}},
      {"stray bytes refresh, above burnBytes shows 0", true, "O\rB0512xxB2048xxF", true,
       {"0%", "50%", "0%", "100%"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedBurnReceiver receiver(c.echo, c.script);
    CSerialLink link;
    // The link opens the pty's slave side by its name; Open returns 1 on success.
    ASSERT_EQ(link.Open(receiver.Path(), 115200, kParityNone), 1) << link.LastOpenError();
    RecordingFrontend ui;
    bool ok = false;
    {
      // A 2000 s flag wait in 200 ms; an echo keeps its floor of 100 ms.
      Speedup speedup(10000);
      ok = Burn(link, ui, kBurnBytes);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(ui.PercentTextsOf(Phase::Burn), c.percents);
    const auto messages = ui.Messages();
    ASSERT_EQ(messages.size(), c.messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].owner, c.messages[i].owner);
      EXPECT_EQ(messages[i].text, c.messages[i].text);
      EXPECT_EQ(messages[i].caption, c.messages[i].caption);
      // None of the boxes from the report stream carries an icon.
      EXPECT_EQ(messages[i].icon, Icon::None);
    }
  }
}

}  // namespace
}  // namespace torvel
