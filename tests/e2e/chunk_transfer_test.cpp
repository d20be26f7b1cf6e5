/*
 * End-to-end tests send chosen chunks from files into a virtual receiver with TransferSelected,
 * then burn and compare the flash, the command list and the download counters. A Receiver opens
 * the simulated link in transfer format 1 or 2, reads the chunk table, keeps a copy of the flash
 * and sets the flash address to 0, so every wire check starts after "address 0". Rows come either
 * from an image file laid out like the flash (FromImage) or from a bare payload that is given the
 * receiver's header (FromPayload). Files live in a temporary folder for each process. Further
 * tests inject block errors, file problems and a silent receiver that is stopped from another
 * thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/protocol_fixture.h"
#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"
#include "protocol/flash_commands.h"
#include "protocol/transfer.h"
#include "sim/image_builder.h"
#include "support/byte_pattern.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

using test::kQuick;
using test::RecordingFrontend;
using test::SimLink;
using test::Speedup;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMainSlot = 0x4000;  // a small main chunk keeps every run short
// Where the sample's three chunks stand, in the flash and in an image file alike.
constexpr uint32_t kChunkAt[3] = {0, 0x10000, 0x10000 + kMainSlot};

// The files of this run, in a folder of its own that goes when the run ends.
std::string PathFor(const std::string& name) {
  // The folder is made on the first call and removed when static objects are destroyed at exit.
  // The process id keeps parallel runs apart, and removal errors are ignored.
  static const struct Dir {
    Dir() : path(std::filesystem::temp_directory_path() / ("torvel-chunk-transfer-" + std::to_string(::getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
  } dir;
  return (dir.path / name).string();
}

// The temporary stream flushes and closes at the end of the statement, so the file is complete
// before its path is returned.
std::string WriteFile(const std::string& name, const Bytes& bytes) {
  const std::string path = PathFor(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A sample receiver, its table already read, the flash address set to 0.
struct Receiver {
  // The address is set only on an open link. The flash copy is taken before any transfer so the
  // tests can compare against it.
  Receiver(int format, sim::Faults faults = {}) : link(Options(format, faults)), speedup(kQuick) {
    if (!link.Ok()) return;
    info = test::QueryReceiver(link, transfer);
    before = link.Sim().Flash();
    EXPECT_TRUE(SetFlashAddress(link.Link(), ui, 0));
  }
  static sim::Options Options(int format, const sim::Faults& faults) {
    sim::Options o;
    o.flash = sim::SampleImage(kMainSlot, 1);
    o.marker = format == 1 ? sim::Marker::None : sim::Marker::V22;
    o.transferFormat = format;
    o.faults = faults;
    return o;
  }
  // selectedBytes is what the chosen rows bring, as the download road counts it.
  bool Transfer(std::vector<ChunkSelection> selection) {
    // Padding to the table size lets a test pass fewer rows; the added rows are
    // default-constructed.
    selection.resize(info.chunks.size());
    counters.selectedBytes = 0;
    for (const ChunkSelection& row : selection) {
      if (row.Chosen()) counters.selectedBytes += row.byteCount;
    }
    return TransferSelected(link.Link(), ui, info, selection, transfer.transferFormat, counters);
  }
  SimLink link;
  Speedup speedup;
  TransferSettings transfer;
  ReceiverInfo info;
  Bytes before;
  RecordingFrontend ui;
  DownloadCounters counters;
};

// Chunk i of an image file laid out like the receiver's flash.
ChunkSelection FromImage(const std::string& path, const ReceiverInfo& info, int i) {
  ChunkSelection row;
  row.path = path;
  row.fileOffset = kChunkAt[i];
  const ChunkInfo& c = info.chunks[static_cast<size_t>(i)];
  // The no-checksum chunk is sent as its listed length plus the first 16 header bytes, because
  // length counts from header offset 16. For example, 1000 payload bytes give 1112 in the test
  // below, 112 of them header. The other chunks send their whole slot.
  row.byteCount = c.id == kIdNoCrcChunk ? c.length + 16 : SlotSize(c);
  row.headerInFile = true;
  return row;
}

ChunkSelection FromPayload(const std::string& path, const ReceiverInfo& info, int i) {
  ChunkSelection row;
  row.path = path;
  // A bare payload still claims the whole slot; the tests below show that the transfer adds the
  // header and the 0xFF fill.
  row.byteCount = SlotSize(info.chunks[static_cast<size_t>(i)]);
  return row;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Overlapping matches count too, since the search resumes one byte after each hit.
size_t CountOf(const Bytes& haystack, const Bytes& needle) {
  size_t n = 0;
  for (auto it = haystack.begin();
       (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end(); ++it)
    ++n;
  return n;
}

TEST(ChunkTransferE2E, ChosenChunksEndUpInTheFlash) {
  struct Case {
    const char* name;
    int format;
    std::set<int> chosen;
    std::vector<std::string> wire;  // the commands after "address 0", in order
  };
  const std::string mainId = std::to_string(0x03FC0100u);
  const std::string bootId = std::to_string(kIdBootLoader);
  const Bytes image = sim::SampleImage(kMainSlot, 2);
  // The no-checksum chunk runs from 0x14000 to the end of the image, so its byte count is what
  // remains.
  const uint32_t lastBytes = static_cast<uint32_t>(image.size() - kChunkAt[2]);
  const std::string path = WriteFile("new.bin", image);
  // An unchosen chunk is moved by its slot rather than sent. The main chunk moves by 16384 when
  // chunks 0 and 2 go, and the boot loader moves by 65536 when only the main chunk goes; the
  // no-checksum chunk moves by 0.
  const Case cases[] = {
      {"format 1, chunks 0 and 2", 1, {0, 2},
       {"transfer 65536", "move " + mainId + " 16384", "transfer " + std::to_string(lastBytes), "burn"}},
      {"format 2, chunks 0 and 2", 2, {0, 2},
       {"transfer 65536", "move " + mainId + " 16384", "transfer " + std::to_string(lastBytes), "burn"}},
      {"format 2, the main chunk only", 2, {1},
       {"move " + bootId + " 65536", "transfer 16384", "move 83558656 0", "burn"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.format);
    ASSERT_TRUE(r.link.Ok()) << r.link.Error();
    ASSERT_EQ(r.info.chunks.size(), 3u);
    std::vector<ChunkSelection> selection(3);
    Bytes expected = r.before;
    for (int i : c.chosen) {
      selection[static_cast<size_t>(i)] = FromImage(path, r.info, i);
      const auto& row = selection[static_cast<size_t>(i)];
      // The expected flash takes the file's bytes at each chosen chunk's position; the file is
      // laid out like the flash, so the offsets match.
      std::copy(image.begin() + row.fileOffset, image.begin() + row.fileOffset + row.byteCount,
                expected.begin() + kChunkAt[i]);
    }
    ASSERT_TRUE(r.Transfer(selection)) << r.link.Sim().Log();
    ASSERT_TRUE(Burn(r.link.Link(), r.ui, r.counters.burnBytes)) << r.link.Sim().Log();

    EXPECT_TRUE(r.ui.Messages().empty());
    EXPECT_EQ(r.link.Sim().Flash(), expected);
    auto commands = r.link.Sim().Commands();
    const auto at = std::find(commands.begin(), commands.end(), "address 0");
    ASSERT_NE(at, commands.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, commands.end()), c.wire);
    // Everything selected is both sent and burnt: sentBytes and burnBytes each equal the sum of
    // the chosen rows.
    EXPECT_EQ(r.counters.sentBytes, r.counters.selectedBytes);
    EXPECT_EQ(static_cast<uint32_t>(r.counters.burnBytes), r.counters.selectedBytes);
    const auto percents = r.ui.ProgressOf(Phase::Transfer);
    ASSERT_FALSE(percents.empty());
    // Transfer progress never goes backward and ends at 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(r.ui.PercentTextOf(Phase::Transfer), "100%");
    EXPECT_EQ(r.ui.PercentTextOf(Phase::Burn), "100%");
  }
}

TEST(ChunkTransferE2E, PayloadFileGetsTheReceiversHeader) {
  struct Case {
    const char* name;
    int format;
    int chunk;
    bool completed;  // length and crc made to fit the file
  };
  const Case cases[] = {
      {"format 1, main chunk", 1, 1, true},
      {"format 2, main chunk", 2, 1, true},
      {"format 1, no-checksum chunk", 1, 2, true},
      {"format 2, no-checksum chunk keeps its header", 2, 2, false},
  };
  const Bytes payload = test::BytePattern(1000, 0x31);
  const std::string path = WriteFile("payload.bin", payload);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.format);
    ASSERT_TRUE(r.link.Ok()) << r.link.Error();
    std::vector<ChunkSelection> selection(3);
    selection[static_cast<size_t>(c.chunk)] = FromPayload(path, r.info, c.chunk);
    const uint32_t slot = selection[static_cast<size_t>(c.chunk)].byteCount;
    ASSERT_TRUE(r.Transfer(selection)) << r.link.Sim().Log();
    ASSERT_TRUE(Burn(r.link.Link(), r.ui, r.counters.burnBytes)) << r.link.Sim().Log();

    const Bytes flash = r.link.Sim().Flash();
    const uint8_t* header = flash.data() + kChunkAt[c.chunk];
    const auto& raw = r.info.rawHeaders[static_cast<size_t>(c.chunk)];
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 4, header));           // id
    EXPECT_TRUE(std::equal(raw.begin() + 8, raw.begin() + 12, header + 8));  // offset
    EXPECT_TRUE(std::equal(raw.begin() + 16, raw.end(), header + 16));       // name .. extra
    if (c.completed) {
      // 1112 is the 1000 payload bytes plus the 112 header bytes past offset 16; the CRC covers
      // those same 1112 bytes.
      EXPECT_EQ(ReadBe32(header + 4), 1112u);
      EXPECT_EQ(ReadBe32(header + 12), Crc32Mpeg2(header + 16, 1112));
    } else {
      EXPECT_TRUE(std::equal(raw.begin() + 4, raw.begin() + 16, header + 4));  // length and "NCRC" as listed
      EXPECT_EQ(0, std::memcmp(header + 12, "NCRC", 4));
    }
    // The payload follows a 128-byte header, and the rest of the slot is filled with 0xFF.
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), header + 128));
    EXPECT_TRUE(std::all_of(header + 128 + payload.size(), header + slot, [](uint8_t b) { return b == 0xFF; }));
    // The other chunks were moved and stand as before.
    for (int i = 0; i < 3; ++i) {
      if (i == c.chunk) continue;
      const uint32_t from = kChunkAt[i];
      // The last chunk runs to the end of the flash.
      const uint32_t to = i == 2 ? static_cast<uint32_t>(flash.size()) : kChunkAt[i + 1];
      EXPECT_TRUE(std::equal(flash.begin() + from, flash.begin() + to, r.before.begin() + from)) << "chunk " << i;
    }
  }
}

TEST(ChunkTransferE2E, BlockRetries) {
  struct Case {
    const char* name;
    int format;
    sim::Faults faults;
    bool ok;
  };
  // errorTimes above 0 makes block 1 draw an E answer that many times; -1 is passed as badAck
  // where no wrong acknowledgement is wanted.
  auto faults = [](int errorTimes, int badAck) {
    sim::Faults f;
    if (errorTimes > 0) {
      f.errorBlock = 1;
      f.errorTimes = errorTimes;
    }
    f.badAckBlock = badAck;
    return f;
  };
  const Case cases[] = {
      {"format 1, E once recovers", 1, faults(1, -1), true},
      {"format 1, E twice fails without a message", 1, faults(2, -1), false},
      {"format 2, E once: the block is sent again", 2, faults(1, -1), true},
      {"format 2, a wrong acknowledgement: the block is sent again", 2, faults(0, 1), true},
  };
  const Bytes image = sim::SampleImage(kMainSlot, 3);
  const std::string path = WriteFile("retry.bin", image);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.format, c.faults);
    ASSERT_TRUE(r.link.Ok()) << r.link.Error();
    std::vector<ChunkSelection> selection(3);
    selection[1] = FromImage(path, r.info, 1);
    EXPECT_EQ(r.Transfer(selection), c.ok) << r.link.Sim().Log();
    EXPECT_TRUE(r.ui.Messages().empty());
    if (!c.ok) {
      EXPECT_EQ(r.counters.sentBytes, 1024u);  // block 0 only
      EXPECT_FALSE(Contains(r.link.Sim().Commands(), "move 83558656 0"));  // nothing after the failed chunk
      continue;
    }
    if (c.format == 2) {
      // A format-2 block header is 'H', then block number 1 as four big-endian bytes, then
      // Crc32Mpeg2 of those four bytes; finding it twice shows block 1 was sent again.
      Bytes header1 = {'H', 0, 0, 0, 1, 0, 0, 0, 0};
      WriteBe32(&header1[5], Crc32Mpeg2(&header1[1], 4));
      EXPECT_EQ(CountOf(r.link.Sim().ReceivedBytes(), header1), 2u);
    }
    ASSERT_TRUE(Burn(r.link.Link(), r.ui, r.counters.burnBytes));
    const Bytes flash = r.link.Sim().Flash();
    EXPECT_TRUE(std::equal(flash.begin() + kChunkAt[1], flash.begin() + kChunkAt[2], image.begin() + kChunkAt[1]));
  }
}

TEST(ChunkTransferE2E, FileProblems) {
  struct Case {
    const char* name;
    int format;
    ChunkSelection row;
    std::string text;
  };
  // short.bin ends 100 bytes into the main chunk at 0x10000, well short of its 16384 bytes.
  const std::string image = WriteFile("short.bin", Bytes(0x10000 + 100, 0x11));
  // 16384 - 127 = 16257 payload bytes plus a 128-byte header is 16385, one byte past the slot.
  const std::string big = WriteFile("big.bin", Bytes(kMainSlot - 127, 0x22));
  auto row = [](std::string path, uint32_t offset, uint32_t count, bool headerInFile) {
    ChunkSelection r;
    r.path = std::move(path);
    r.fileOffset = offset;
    r.byteCount = count;
    r.headerInFile = headerInFile;
    return r;
  };
  const Case cases[] = {
      {"no such file", 1, row(PathFor("missing.bin"), 0, kMainSlot, true), "Can not open file!"},
      {"image shorter than the chunk", 2, row(image, 0x10000, kMainSlot, true), "Read file error!"},
      {"payload one byte too long", 1, row(big, 0, kMainSlot, false), "File is too large for this chunk."},
      {"slot smaller than a header", 2, row(big, 0, 100, false), "File is too large for this chunk."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Receiver r(c.format);
    ASSERT_TRUE(r.link.Ok()) << r.link.Error();
    std::vector<ChunkSelection> selection(3);
    selection[1] = c.row;
    EXPECT_FALSE(r.Transfer(selection));
    ASSERT_EQ(r.ui.Messages().size(), 1u);
    const Message m = r.ui.Messages()[0];
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.owner, BoxOwner::Wizard);
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, Icon::Error);
    // Every file problem is found before any byte is sent.
    EXPECT_EQ(r.counters.sentBytes, 0u);
  }
}

TEST(ChunkTransferE2E, StopEndsEndlessPacketRetries) {
  // The receiver takes the command and then never answers a packet: the block would be retried forever.
  sim::Faults f;
  f.silentAfter = "transfer";
  Receiver r(2, f);
  ASSERT_TRUE(r.link.Ok()) << r.link.Error();
  const std::string path = WriteFile("stop.bin", sim::SampleImage(kMainSlot, 4));
  std::vector<ChunkSelection> selection(3);
  selection[0] = FromImage(path, r.info, 0);
  std::atomic<bool> result{true};
  // The transfer runs on a worker because it would not return on its own; result is atomic since
  // it is written there and read here.
  std::thread worker([&] { result = r.Transfer(selection); });
  // 300 ms lets the command go out and the first packet start its retries before the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  r.link.Link().RequestStop();
  worker.join();
  // The stop is cleared only after the join, once the worker can no longer see it.
  r.link.Link().ClearStop();
  EXPECT_FALSE(result);
  EXPECT_TRUE(r.ui.Messages().empty());
  // No packet was ever acknowledged, so nothing counts as sent, and a stop raises no message box.
  EXPECT_EQ(r.counters.sentBytes, 0u);
}

}  // namespace
}  // namespace torvel
