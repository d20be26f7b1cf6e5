// A whole image streamed with "transferraw" over a pseudo-terminal to the virtual receiver, then burnt.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "image/whole_image.h"
#include "link/serial_link.h"
#include "link/time_source.h"
#include "protocol/flash_commands.h"
#include "protocol/raw_transfer.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "workflow/image_texts.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

namespace fs = std::filesystem;
using test::RecordingFrontend;

constexpr uint32_t kBootSlot = 0x10000;  // the sample receiver's first chunk slot
// Pauses at a tenth; echoes still get 25 ms each, enough on a busy machine.
constexpr unsigned kQuick = 10;

// A virtual receiver holding the sample image, and the PC's link opened on it.
struct Bench {
  explicit Bench(sim::Faults faults = {}) : line(Options(faults)), sim(line.Sim()), link(line.Link()) {
    EXPECT_TRUE(line.Ok()) << line.Error();
  }
  static sim::Options Options(const sim::Faults& faults) {
    sim::Options o;
    o.flash = sim::SampleImage(0x40000, 1);
    o.faults = faults;
    return o;
  }
  test::SimLink line;
  sim::Simulator& sim;
  CSerialLink& link;
};

// What the connect road would have learnt of the sample receiver: its first chunk and that chunk's slot.
ReceiverInfo SampleReceiver() {
  ReceiverInfo r;
  r.flashSize = 0x200000;
  r.chunks.resize(1);
  r.chunks[0].id = 0xE3000010;
  r.chunks[0].offset = kBootSlot;
  return r;
}

// What the download road does around the stream: the image prepared (boot-loader slot cut, compressed), the
// stream, and the temporaries removed after a good one. temporaries, when given, receives their names.
bool StreamImage(CSerialLink& link, RecordingFrontend& ui, const std::string& path, bool includeBoot,
                 const ReceiverInfo& receiver, bool zip, DownloadCounters& counters,
                 std::vector<std::string>* temporaries = nullptr) {
  PreparedImage image;
  const uint32_t bootSlot = includeBoot ? 0 : receiver.chunks.at(0).offset;
  const bool prepared = ImageReady(ui, PrepareWholeImage(path, !includeBoot, bootSlot, zip, image));
  if (temporaries != nullptr) *temporaries = image.temporaries;
  if (!prepared) return false;
  counters.burnBytes = static_cast<int32_t>(image.uncompressed);
  if (!TransferRaw(link, ui, image)) return false;
  RemoveTemporaries(image);
  return true;
}

class RawTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeSpeedup(kQuick);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::path(::testing::TempDir()) / ("raw_transfer_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    SetTimeSpeedup(1);
    fs::remove_all(dir_);
  }

  std::string WriteImage(const std::vector<uint8_t>& bytes, const std::string& name = "main.bin") {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  // The download road's order: address, stream, burn.
  bool SendAndBurn(Bench& bench, RecordingFrontend& ui, const std::string& path, bool includeBoot, bool zip,
                   DownloadCounters& counters) {
    const ReceiverInfo receiver = SampleReceiver();
    if (!SetFlashAddress(bench.link, ui, includeBoot ? 0 : kBootSlot)) return false;
    if (!StreamImage(bench.link, ui, path, includeBoot, receiver, zip, counters)) return false;
    return Burn(bench.link, ui, counters.burnBytes);
  }

  fs::path dir_;
};

struct ImageCase {
  bool includeBoot;
  bool zip;
};

class RawTransferImageTest : public RawTransferTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(RawTransferImageTest, FlashHoldsTheImageFromItsAddressAndNoTemporaryFileStays) {
  const ImageCase c = GetParam();
  Bench bench;
  const std::vector<uint8_t> before = bench.sim.Flash();
  const std::vector<uint8_t> image = sim::SampleImage(0x40000, 2);
  const std::string path = WriteImage(image);
  RecordingFrontend ui;
  DownloadCounters counters;
  ASSERT_TRUE(SendAndBurn(bench, ui, path, c.includeBoot, c.zip, counters)) << bench.sim.Log();

  const uint32_t from = c.includeBoot ? 0 : kBootSlot;
  const uint32_t u = static_cast<uint32_t>(image.size()) - from;
  const std::vector<uint8_t> flash = bench.sim.Flash();
  EXPECT_TRUE(std::equal(image.begin() + from, image.end(), flash.begin() + from));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + from, flash.begin()));  // the boot loader kept
  EXPECT_EQ(counters.burnBytes, static_cast<int32_t>(u));
  EXPECT_EQ(ui.Percent(Phase::Transfer), 100);
  EXPECT_EQ(ui.PercentTextOf(Phase::Transfer), "100%");

  // The command line: U only when zipped, and then L is the compressed length, shorter than U.
  const std::vector<std::string> commands = bench.sim.Commands();
  const auto raw = std::find_if(commands.begin(), commands.end(),
                                [](const std::string& s) { return s.rfind("transferraw", 0) == 0; });
  ASSERT_NE(raw, commands.end());
  if (c.zip) {
    const std::string prefix = "transferraw -z " + std::to_string(u) + " ";
    ASSERT_EQ(raw->rfind(prefix, 0), 0u) << *raw;
    EXPECT_LT(std::stoul(raw->substr(prefix.size())), u);
  } else {
    EXPECT_EQ(*raw, "transferraw " + std::to_string(u));
  }

  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"main.bin"});
}

INSTANTIATE_TEST_SUITE_P(BootAndZip, RawTransferImageTest,
                         ::testing::Values(ImageCase{true, false}, ImageCase{false, false}, ImageCase{true, true},
                                           ImageCase{false, true}),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                           return std::string(info.param.includeBoot ? "WithBoot" : "WithoutBoot") +
                                  (info.param.zip ? "Zipped" : "Plain");
                         });

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 1024);
  return bytes;
}

TEST_F(RawTransferTest, FileOfExactlyThreeBlocksGoesAsThreeFullBlocks) {
  Bench bench;
  const std::vector<uint8_t> image = Pattern(3072);
  RecordingFrontend ui;
  DownloadCounters counters;
  ASSERT_TRUE(SendAndBurn(bench, ui, WriteImage(image), true, false, counters)) << bench.sim.Log();
  EXPECT_EQ(ui.ProgressOf(Phase::Transfer), (std::vector<int>{33, 66, 100}));
  const std::vector<uint8_t> flash = bench.sim.Flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
  const std::vector<std::string> commands = bench.sim.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "transferraw 3072"), commands.end());
}

// Replies to block 1 of three, and what the PC makes of them.
struct ReplyCase {
  const char* name;
  int errorTimes;         // 'E' this many times in a row
  bool unknownReply;      // '?' instead
  const char* message;    // nullptr: the transfer succeeds
};

class RawTransferReplyTest : public RawTransferTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(RawTransferReplyTest, BlockRepliesDecideTheTransferAndFailuresKeepTheTemporaryFile) {
  const ReplyCase c = GetParam();
  sim::Faults faults;
  if (c.unknownReply) {
    faults.unknownReplyBlock = 1;
  } else {
    faults.errorBlock = 1;
    faults.errorTimes = c.errorTimes;
  }
  Bench bench(faults);
  // Without the boot loader: the boot-less copy is made, and stays only after a failure.
  std::vector<uint8_t> image = Pattern(kBootSlot + 3072);
  const std::string path = WriteImage(image);
  RecordingFrontend ui;
  DownloadCounters counters;
  std::vector<std::string> temporaries;
  const bool ok = StreamImage(bench.link, ui, path, false, SampleReceiver(), false, counters, &temporaries);
  ASSERT_EQ(temporaries.size(), 1u);
  if (c.message == nullptr) {
    EXPECT_TRUE(ok);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(ui.ProgressOf(Phase::Transfer), (std::vector<int>{33, 66, 100}));
    EXPECT_FALSE(fs::exists(temporaries[0]));
  } else {
    EXPECT_FALSE(ok);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].owner, BoxOwner::Application);
    EXPECT_EQ(ui.Messages()[0].text, c.message);
    EXPECT_EQ(ui.ProgressOf(Phase::Transfer), (std::vector<int>{33}));
    EXPECT_TRUE(fs::exists(temporaries[0]));
  }
  EXPECT_TRUE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(Replies, RawTransferReplyTest,
                         ::testing::Values(ReplyCase{"AgainThenOk", 1, false, nullptr},
                                           ReplyCase{"AgainTwice", 2, false, "Trans out of retry time!"},
                                           ReplyCase{"Unknown", 0, true, "Return is not recognize!"}),
                         [](const ::testing::TestParamInfo<ReplyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(RawTransferTest, ZippedFailureLeavesBothTemporaryFiles) {
  sim::Faults faults;
  faults.errorBlock = 0;
  faults.errorTimes = 2;
  Bench bench(faults);
  const std::string path = WriteImage(sim::SampleImage(0x40000, 3));
  RecordingFrontend ui;
  DownloadCounters counters;
  std::vector<std::string> temporaries;
  EXPECT_FALSE(StreamImage(bench.link, ui, path, false, SampleReceiver(), true, counters, &temporaries));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Trans out of retry time!"});
  ASSERT_EQ(temporaries.size(), 2u);  // the cut copy and the compressed one
  EXPECT_TRUE(fs::exists(temporaries[0]));
  EXPECT_TRUE(fs::exists(temporaries[1]));
  EXPECT_EQ(temporaries[1].substr(temporaries[1].size() - 7), ".tmp.7z");
}

// Failures found before anything is announced: the receiver never hears "transferraw".
TEST_F(RawTransferTest, FileProblemsFailBeforeTheCommand) {
  Bench bench;
  struct Case {
    std::string path;
    bool includeBoot;
    ReceiverInfo receiver;
    std::string message;
    Icon icon;
  };
  const std::vector<Case> cases = {
      // shorter than the boot-loader slot it should lose
      {WriteImage(Pattern(0x8000), "short.bin"), false, SampleReceiver(), "Can not read file, not enough memory!",
       Icon::None},
      {(dir_ / "missing.bin").string(), true, SampleReceiver(), "Can not open file!", Icon::Error},
  };
  for (const Case& c : cases) {
    RecordingFrontend ui;
    DownloadCounters counters;
    EXPECT_FALSE(StreamImage(bench.link, ui, c.path, c.includeBoot, c.receiver, false, counters)) << c.path;
    ASSERT_EQ(ui.Messages().size(), 1u) << c.path;
    const Message m = ui.Messages()[0];
    EXPECT_EQ(m.owner, BoxOwner::Wizard);
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, c.icon);
    EXPECT_EQ(m.text, c.message);
  }
  EXPECT_TRUE(bench.sim.Commands().empty());
}

TEST_F(RawTransferTest, ASilentReceiverAfterTheCommandFailsWithoutAMessage) {
  sim::Faults faults;
  faults.silentAfter = "transferraw";
  Bench bench(faults);
  // The 500 s wait for the receiver's 'O' in half a second, once the command is in: an echo wait is timed
  // when it starts, so the command's last echo keeps its budget.
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done && bench.sim.Commands().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetTimeSpeedup(1000);
  });
  RecordingFrontend ui;
  DownloadCounters counters;
  const bool ok = StreamImage(bench.link, ui, WriteImage(Pattern(2048)), true, SampleReceiver(), false, counters);
  done = true;
  watcher.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(counters.burnBytes, 2048);
  EXPECT_EQ(bench.sim.Commands(), std::vector<std::string>{"transferraw 2048"});
}

}  // namespace
}  // namespace torvel
