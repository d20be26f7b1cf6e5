/*
 * Runs QueryReceiverInfo end to end against a simulated receiver reached through SimLink, then
 * checks what lands in ReceiverInfo, InfoQueryResult, TransferSettings and the RecordingFrontend.
 * The cases vary the simulator's protocol marker, hand-built reply bytes and injected faults such
 * as wrong checksums, cut replies and silence. Each test fills sim::Options, opens a SimLink and
 * asserts Ok before querying, under Speedup(kQuick) so waits end sooner. RunQuery and
 * ExpectRefused hold the checks that refusals share: a false result, one error box with its owner,
 * and no chunks filled in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/protocol_fixture.h"
#include "image/bytes.h"
#include "image/crc.h"
#include "protocol/version_query.h"
#include "sim/image_builder.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

using test::RecordingFrontend;
using test::SimLink;
using test::kQuick;
using test::Speedup;
using test::WithQuickTimeOuts;

// Only the flash contents and the marker are set; every other option keeps its default.
sim::Options SampleReceiver(sim::Marker marker) {
  sim::Options o;
  o.flash = sim::SampleImage();
  o.marker = marker;
  return o;
}

// Exact whole-line match by linear search; used on the command lines the simulator recorded.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Each marker decides the reply's title, zip flag and transfer format. The expected flash size
// follows the type code: 5 gives 0x200000, 3 gives 0x100000, 99 gives 0.
TEST(VersionQueryE2E, EachProtocolMarker) {
  struct Case {
    const char* name;
    sim::Marker marker;
    uint8_t typeCode;
    uint32_t flashSize;
    std::string title;
    bool zip;
    TransferFormat transferFormat;
  };
  // Both marker cases expect this title with " Protocol version: " and the version appended; the
  // unmarked reply expects it bare.
  const std::string tool = kToolTitle;
  const Case cases[] = {
      {"no marker", sim::Marker::None, 5, 0x200000, tool, false, TransferFormat::Plain},
      {"protocol 2.1", sim::Marker::V21, 3, 0x100000, tool + " Protocol version: 2.1", false, TransferFormat::Packeted},
      {"protocol 2.2", sim::Marker::V22, 99, 0, tool + " Protocol version: 2.2", true, TransferFormat::Packeted},
  };
  Speedup speedup(kQuick);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options o = SampleReceiver(c.marker);
    o.flashTypeCode = c.typeCode;
    // An arbitrary byte, checked below to come back unchanged in receiver.infoByte.
    o.infoByte = 0x42;
    // A second copy of the flash, so the raw headers can be compared byte for byte with what the
    // receiver holds.
    const std::vector<uint8_t> flash = sim::SampleImage();
    SimLink s(o);
    ASSERT_TRUE(s.Ok()) << s.Error();

    RecordingFrontend ui;
    TransferSettings transfer;
    // Both settings start opposite to at least one case's expectation, so passing shows the reply
    // overwrote them rather than leaving them.
    transfer.transferFormat = TransferFormat::Plain;
    transfer.zip = true;  // as a settings file may have said: the receiver's reply decides
    ReceiverInfo receiver;
    InfoQueryResult query;
    // Filling with 'x' means stale bytes would show up in TextOf, so the check for "V1.20" proves
    // the query wrote the version.
    query.firstChunkVersion.fill('x');
    ASSERT_TRUE(QueryReceiverInfo(s.Link(), ui, kConnectQuery, transfer, receiver, query)) << s.Sim().Log();
    const FirstChunkVersion& firstVersion = query.firstChunkVersion;

    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_TRUE(Contains(s.Sim().Commands(), "version -r"));
    ASSERT_TRUE(query.versionKnown);
    EXPECT_EQ(InfoTitle(query.first), c.title);
    EXPECT_EQ(transfer.zip, c.zip);
    EXPECT_EQ(transfer.transferFormat, c.transferFormat);
    EXPECT_EQ(receiver.flashSize, c.flashSize);
    EXPECT_EQ(receiver.infoByte, 0x42u);
    ASSERT_EQ(receiver.chunks.size(), 3u);
    EXPECT_EQ(receiver.chunks[0].id, kIdBootLoader);
    EXPECT_EQ(receiver.chunks[2].id, kIdNoCrcChunk);
    EXPECT_EQ(TextOf(firstVersion), "V1.20");

    // The records come back as they stand in the flash, the no-checksum chunk with "NCRC".
    uint32_t pos = 0;
    // pos advances by each chunk's offset field, so record i+1 is expected at the sum of the
    // earlier records' offsets.
    for (int i = 0; i < 3; ++i) {
      const auto& raw = receiver.rawHeaders[static_cast<size_t>(i)];
      EXPECT_EQ(0, std::memcmp(raw.data(), flash.data() + pos, kChunkHeaderSize)) << "record " << i;
      pos += receiver.chunks[static_cast<size_t>(i)].offset;
    }
    // Bytes 12 to 15 of a header are the checksum field, the same place the next test writes
    // 0x0BADF00D.
    EXPECT_EQ(0, std::memcmp(receiver.rawHeaders[2].data() + 12, "NCRC", 4));
  }
}

// Even when the no-checksum chunk's record carries a real checksum, the parsed chunk keeps it
// while the raw header copy gets "NCRC" at offset 12.
TEST(VersionQueryE2E, NoCrcPatchOnARecordThatCarriesAChecksum) {
  // A receiver whose table lists 0x04FB0100 with a real checksum, as scripted reply bytes.
  std::vector<uint8_t> body = {5, 0};
  std::vector<uint8_t> record(kChunkHeaderSize, 0);
  WriteBe32(&record[0], kIdNoCrcChunk);
  WriteBe32(&record[12], 0x0BADF00D);
  std::memcpy(&record[32], "0123456789ABCDEF", 16);  // a version with no terminator
  body.insert(body.end(), record.begin(), record.end());
  // Marker form of the reply: two marker bytes, then the big-endian body length. Its high byte is
  // fixed at zero, so the length only reads right while the body stays under 256 bytes.
  std::vector<uint8_t> reply = {0xB7, 0x21, 0x00, static_cast<uint8_t>(body.size())};
  reply.insert(reply.end(), body.begin(), body.end());
  // Four zero bytes are appended first, then overwritten with the big-endian CRC-32/MPEG-2 of the
  // body alone; the marker and length are not covered.
  reply.resize(reply.size() + 4);
  WriteBe32(&reply[reply.size() - 4], Crc32Mpeg2(body.data(), body.size()));

  Speedup speedup(kQuick);
  sim::Options o;
  o.versionReply = reply;
  SimLink s(o);
  ASSERT_TRUE(s.Ok()) << s.Error();
  RecordingFrontend ui;
  TransferSettings transfer;
  ReceiverInfo receiver;
  InfoQueryResult query;
  ASSERT_TRUE(QueryReceiverInfo(s.Link(), ui, kConnectQuery, transfer, receiver, query)) << s.Sim().Log();
  const FirstChunkVersion& firstVersion = query.firstChunkVersion;
  ASSERT_EQ(receiver.chunks.size(), 1u);
  EXPECT_EQ(receiver.chunks[0].crc, 0x0BADF00Du);
  EXPECT_EQ(0, std::memcmp(receiver.rawHeaders[0].data() + 12, "NCRC", 4));
  // The sixteen version bytes come back whole even though the record has no terminator after them.
  EXPECT_EQ(TextOf(firstVersion), "0123456789ABCDEF");
}

// The backup form switches the transfer format and sets query.first.marker, but leaves zip alone,
// shows no message and keeps no raw headers (the first stays all zero).
TEST(VersionQueryE2E, BackupFormSetsOnlyTheFormatAndItsFlag) {
  Speedup speedup(kQuick);
  SimLink s(SampleReceiver(sim::Marker::V21));
  ASSERT_TRUE(s.Ok()) << s.Error();
  RecordingFrontend ui;
  TransferSettings transfer;
  transfer.transferFormat = TransferFormat::Plain;
  transfer.zip = true;
  ReceiverInfo receiver;
  InfoQueryResult query;
  ASSERT_TRUE(QueryReceiverInfo(s.Link(), ui, kBackupQuery, transfer, receiver, query)) << s.Sim().Log();
  EXPECT_TRUE(query.versionKnown && query.first.marker);
  EXPECT_EQ(transfer.transferFormat, TransferFormat::Packeted);
  EXPECT_TRUE(transfer.zip);
  EXPECT_TRUE(ui.Events().empty());  // no message
  EXPECT_EQ(receiver.chunks.size(), 3u);
  EXPECT_EQ(receiver.rawHeaders[0], (std::array<uint8_t, kChunkHeaderSize>{}));
}

// The wizard's or the backup's form of the query, with fresh settings; what it learnt lands in receiver.
bool RunQuery(SimLink& s, RecordingFrontend& ui, ReceiverInfo& receiver, bool backup) {
  TransferSettings transfer;
  InfoQueryResult query;
  // Fresh settings and result on each call, so nothing from an earlier query carries over; only
  // receiver belongs to the caller.
  return QueryReceiverInfo(s.Link(), ui, backup ? kBackupQuery : kConnectQuery, transfer, receiver, query);
}

// A reply the query must refuse: the box, its owner, and nothing filled in.
void ExpectRefused(const sim::Options& o, bool backup) {
  // The text and caption are the same in both forms; only the box's owner tells the wizard's form
  // from the backup's.
  SimLink s(o);
  ASSERT_TRUE(s.Ok()) << s.Error();
  RecordingFrontend ui;
  ReceiverInfo receiver;
  EXPECT_FALSE(RunQuery(s, ui, receiver, backup));
  ASSERT_EQ(ui.Messages().size(), 1u) << s.Sim().Log();
  const Message m = ui.Messages()[0];
  EXPECT_EQ(m.text, "STB information transfer error");
  EXPECT_EQ(m.caption, "Error");
  EXPECT_EQ(m.owner, backup ? BoxOwner::Backup : BoxOwner::Wizard);
  EXPECT_TRUE(receiver.chunks.empty());
}

TEST(VersionQueryE2E, WrongChecksum) {
  Speedup speedup(kQuick);
  sim::Options o = SampleReceiver(sim::Marker::V22);
  // So many bad replies that every retry also fails, whichever form asks.
  o.faults.badInfoChecksums = 1 << 30;
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "backup" : "wizard");
    ExpectRefused(o, backup);
  }
}

// A reply that came with a wrong checksum or stopped short is asked for again, three times in all; only the
// third failure fails the query, with the texts a single failure has.
TEST(VersionQueryE2E, BrokenReplyAskedForAgain) {
  struct Case {
    const char* name;
    int badChecksums;  // the receiver's first replies with a wrong checksum
    int cutReplies;    // the receiver's first replies that stop in the middle of the body
    const char* text;  // the failure shown, or nullptr when the query succeeds
  };
  const Case cases[] = {
      {"wrong checksum once", 1, 0, nullptr},
      {"wrong checksum twice", 2, 0, nullptr},
      {"wrong checksum three times", 3, 0, "STB information transfer error"},
      {"cut short once", 0, 1, nullptr},
      {"cut short three times", 0, 3,
       "failed 3\nThe receiver's reply to the information query stopped in its body (flash type and chunk table)."},
  };
  // A cut reply is noticed when the silence limit ends the wait for the rest of it: 2 s, a quarter second
  // at this speed.
  constexpr int kShortSilenceLimitSeconds = 2;
  Speedup speedup(kQuick);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options o = SampleReceiver(sim::Marker::V22);
    o.faults.badInfoChecksums = c.badChecksums;
    o.faults.cutInfoReplies = c.cutReplies;
    SimLink s(o);
    ASSERT_TRUE(s.Ok()) << s.Error();
    // Without the shorter limit, each cut reply would wait out the default silence before being
    // noticed.
    s.Link().SetSilenceLimit(kShortSilenceLimitSeconds);
    RecordingFrontend ui;
    ReceiverInfo receiver;
    const bool ok = RunQuery(s, ui, receiver, false);
    const auto commands = s.Sim().Commands();
    // Each try sends "version -r" again, so the recorded commands count the tries.
    const long asked = std::count(commands.begin(), commands.end(), std::string("version -r"));
    // One more try than the broken replies, capped at three. For example, two wrong checksums give
    // three asks with the third succeeding, while three give three asks and a failure.
    EXPECT_EQ(asked, std::min(c.badChecksums + c.cutReplies + 1, 3)) << s.Sim().Log();
    if (c.text == nullptr) {
      EXPECT_TRUE(ok) << s.Sim().Log();
      EXPECT_TRUE(ui.Messages().empty());
      EXPECT_EQ(receiver.chunks.size(), 3u);
    } else {
      EXPECT_FALSE(ok);
      ASSERT_EQ(ui.MessageTexts().size(), 1u) << s.Sim().Log();
      EXPECT_EQ(ui.MessageTexts()[0], c.text);
      EXPECT_TRUE(receiver.chunks.empty());
    }
  }
}

// Each reply holds only a length word. A length too large, too small or zero must be refused
// without reading on.
TEST(VersionQueryE2E, BodyOutsideTheLimitsIsRefusedUnread) {
  // Only the words are sent: a query that tried to read such a body would wait out its budget instead.
  Speedup speedup(kQuick);
  const std::vector<std::vector<uint8_t>> replies = {
      {0xB7, 0x22, 0x19, 0x01},  // 6401 bytes
      {0x08, 0x82},              // 2178 bytes: 17 records
      {0xB7, 0x21, 0x00, 0x01},  // 1 byte
      {0x00, 0x00},              // nothing
  };
  for (const auto& reply : replies) {
    // The trace shows the length word, which sits at offset 2 in the four-byte marker form and at
    // offset 0 in the bare two-byte form.
    SCOPED_TRACE(reply.size() == 2 ? ReadBe16(reply.data()) : ReadBe16(reply.data() + 2));
    sim::Options o;
    o.versionReply = reply;
    ExpectRefused(o, false);
  }
}

// Unlike ExpectRefused, these failures are owned by the application. The backup form gives shorter
// texts for the first two failures but the long text once the marker has come.
TEST(VersionQueryE2E, MissingRepliesAndEchoes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;  // scripted, then silence
    bool silent = false;         // no echo at all
    bool backup = false;
    std::string text;
  };
  const Case cases[] = {
      {"no echo", {}, true, false,
       "failed 1\nThe receiver did not echo the information query (\"version -r\") byte for byte."},
      {"no echo, backup", {}, true, true, "send command of version failed"},
      {"no first word", {0xFF}, false, false,
       "failed 2\nThe receiver did not answer the information query: the first 2 bytes of its reply did not come."},
      {"no first word, backup", {0xFF}, false, true, "read length version buffer failed"},
      {"no length after the marker, backup", {0xB7, 0x22, 0x00}, false, true,
       "failed 2\nThe receiver's reply to the information query stopped after its protocol version: the 2 bytes of "
       "its length did not come."},
      {"short body", {0x00, 0x04, 5, 0, 0}, false, false,
       "failed 3\nThe receiver's reply to the information query stopped in its body (flash type and chunk table)."},
      {"short checksum", {0x00, 0x02, 5, 0, 1, 2, 3}, false, false,
       "failed 4\nThe receiver's reply to the information query stopped before its end: the 4 bytes of its "
       "checksum did not come."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Options o;
    // A silent receiver sends nothing back, not even the echo of the command.
    if (c.silent) o.faults.silent = true;
    o.versionReply = c.reply;
    // With no scripted reply, the simulator echoes the command and then goes quiet, so the first
    // word never comes.
    if (c.reply.empty() && !c.silent) o.faults.silentAfter = "version";
    SimLink s(o);
    ASSERT_TRUE(s.Ok()) << s.Error();
    RecordingFrontend ui;
    ReceiverInfo receiver;
    // The query returns a bool, so false compares equal to 0 here.
    const int result = WithQuickTimeOuts(s, [&] { return RunQuery(s, ui, receiver, c.backup); });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(ui.Messages().size(), 1u) << s.Sim().Log();
    EXPECT_EQ(ui.Messages()[0].text, c.text);
    EXPECT_EQ(ui.Messages()[0].owner, BoxOwner::Application);
    EXPECT_TRUE(receiver.chunks.empty());
  }
}

}  // namespace
}  // namespace torvel
