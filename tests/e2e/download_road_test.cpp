// The download road over the real serial link against the virtual receiver: connect as page 1 does, then
// download as page 3 does, and look at the receiver's flash afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "e2e/road_files.h"
#include "image/image_walk.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace torvel {
namespace {

constexpr uint32_t kMainCodeId = 0x03FC0100;
constexpr uint32_t kBootSlot = 0x10000;  // of the sample image's boot loader
constexpr uint32_t kMainSlot = 0x8000;   // small: the packet transfer pauses after every block
constexpr char kSuccess1[] = "Success to Download.";

bool Contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

class DownloadRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeSpeedup(2);  // the handshake's pauses; echo waits keep room for a loaded machine
    ASSERT_TRUE(folder_.Ok());
    imagePath_ = folder_ / "new.bin";
    ASSERT_NO_FATAL_FAILURE(test::WriteFile(imagePath_, newImage_));
  }
  void TearDown() override { SetTimeSpeedup(1); }

  // A receiver holding the old image, its table read by the connect road; the link closed again, as the
  // connect report's handler leaves it.
  void Connect(sim::Options options) {
    Start(std::move(options));
    ASSERT_EQ(ConnectWorker(sim_->Session(), ui_).outcome, Outcome::Done) << sim_->Sim().Log();
    sim_->Link().Close();
    commandsBefore_ = sim_->Sim().Commands().size();
    bytesBefore_ = sim_->Sim().ReceivedBytes().size();
  }
  void Start(sim::Options options) {
    options.flash = oldImage_;
    sim_ = std::make_unique<test::SimLink>(options);
    ASSERT_TRUE(sim_->Ok()) << sim_->Error();
  }

  DownloadResult Download(const DownloadChoice& choice) { return DownloadWorker(sim_->Session(), choice, ui_); }

  std::vector<std::string> CommandsOfDownload() const {
    const auto all = sim_->Sim().Commands();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(commandsBefore_), all.end());
  }
  size_t BytesOfDownload() const { return sim_->Sim().ReceivedBytes().size() - bytesBefore_; }
  std::vector<uint8_t> FlashImagePart() const {
    const auto flash = sim_->Sim().Flash();
    return std::vector<uint8_t>(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(oldImage_.size()));
  }

  const std::vector<uint8_t> oldImage_ = sim::SampleImage(kMainSlot, 1);
  const std::vector<uint8_t> newImage_ = sim::SampleImage(kMainSlot, 2);
  test::ScratchFolder folder_;
  std::string imagePath_;
  std::unique_ptr<test::SimLink> sim_;
  test::RecordingFrontend ui_;
  size_t commandsBefore_ = 0;
  size_t bytesBefore_ = 0;
};

// ---- chosen chunks -------------------------------------------------------------------------------------

class ChosenChunks : public DownloadRoad, public ::testing::WithParamInterface<sim::Marker> {};

TEST_P(ChosenChunks, ReplacesTheChosenChunkAndKeepsTheOthers) {
  sim::Options options;
  options.marker = GetParam();  // none: transfer format 1; a marker: format 2
  ASSERT_NO_FATAL_FAILURE(Connect(options));
  ASSERT_EQ(sim_->Session().receiver.chunks.size(), 3u);
  ASSERT_EQ(sim_->Session().receiver.chunks[1].id, kMainCodeId);

  DownloadChoice choice;
  choice.updateAll = false;
  choice.selection.resize(3);
  ChunkSelection& row = choice.selection[1];
  uint8_t bootVersion[16] = {};
  ASSERT_TRUE(FindChunkInImage(imagePath_, kMainCodeId, row.fileOffset, row.byteCount, bootVersion));
  row.path = imagePath_;
  row.headerInFile = true;
  sim_->Session().counters.burnBytes = 12345;  // from an earlier download

  const DownloadResult report = Download(choice);

  ASSERT_EQ(report.outcome, Outcome::Done) << report.status << "\n" << sim_->Sim().Log();
  EXPECT_EQ(report.status, kSuccess1);
  EXPECT_EQ(sim_->Session().counters.selectedBytes, row.byteCount);
  EXPECT_EQ(sim_->Session().counters.burnBytes, static_cast<int32_t>(row.byteCount));

  std::vector<uint8_t> expected = oldImage_;
  std::copy_n(newImage_.begin() + row.fileOffset, row.byteCount, expected.begin() + row.fileOffset);
  EXPECT_TRUE(FlashImagePart() == expected);
  EXPECT_EQ(sim_->Sim().Burns(), 1);
  EXPECT_EQ(CommandsOfDownload().at(1), "address 0");
  EXPECT_TRUE(sim_->Link().IsOpen());  // the report's handler reboots and closes
  EXPECT_EQ(ui_.Percent(Phase::Burn), 100);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ChosenChunks, ::testing::Values(sim::Marker::None, sim::Marker::V22),
                         [](const auto& info) { return info.param == sim::Marker::None ? "Plain" : "Packeted"; });

// ---- whole image ---------------------------------------------------------------------------------------

struct WholeCase {
  const char* name;
  sim::Marker marker;  // V22 asks for a compressed stream
  bool includeBoot;
};

class WholeImage : public DownloadRoad, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeImage, WritesTheImageFromItsStartAddress) {
  sim::Options options;
  options.marker = GetParam().marker;
  ASSERT_NO_FATAL_FAILURE(Connect(options));

  DownloadChoice choice;
  choice.updateAll = true;
  choice.includeBoot = GetParam().includeBoot;
  choice.imagePath = imagePath_;
  const DownloadResult report = Download(choice);

  ASSERT_EQ(report.outcome, Outcome::Done) << report.status << "\n" << sim_->Sim().Log();
  EXPECT_EQ(report.status, kSuccess1);
  std::vector<uint8_t> expected = newImage_;
  if (!choice.includeBoot)  // the receiver's own boot loader stays
    std::copy_n(oldImage_.begin(), kBootSlot, expected.begin());
  EXPECT_TRUE(FlashImagePart() == expected);
  EXPECT_EQ(CommandsOfDownload().at(1), choice.includeBoot ? "address 0" : "address " + std::to_string(kBootSlot));
  EXPECT_EQ(sim_->Sim().Burns(), 1);
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"new.bin"});  // no temporary file left
}

INSTANTIATE_TEST_SUITE_P(
    BootLoaderAndCompression, WholeImage,
    ::testing::Values(WholeCase{"WithBootLoader", sim::Marker::V21, true},
                      WholeCase{"WithoutBootLoader", sim::Marker::V21, false},
                      WholeCase{"CompressedWithoutBootLoader", sim::Marker::V22, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- images that cannot be right ------------------------------------------------------------------------

// Walked before the link is opened: an unsound image is never sent unless forced; an empty one never.
TEST_F(DownloadRoad, UnsoundWholeImageIsRefusedBeforeTheLinkOpensUnlessForced) {
  std::vector<uint8_t> changed = newImage_;
  changed[kBootSlot + 500] ^= 0x01;
  std::vector<uint8_t> random(300 * 1024);
  uint32_t x = 7;
  for (uint8_t& b : random) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    std::string reason;  // what the box says after the path
    bool forcedIsSent;
  } cases[] = {
      {"truncated", std::vector<uint8_t>(newImage_.begin(), newImage_.begin() + kBootSlot + 0x1000),
       ": the chunk chain is not sound at 0x00010000: the checksummed bytes", true},
      {"one byte changed", changed, ": the chunk chain is not sound at 0x00010000: checksum 0x", true},
      {"random bytes", random, ": the chunk chain is not sound at 0x00000000: ", true},
      {"empty", {}, " is empty.", false},
  };
  ASSERT_NO_FATAL_FAILURE(Connect({}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(test::WriteFile(imagePath_, c.image));
    for (bool force : {false, true}) {
      SCOPED_TRACE(force ? "forced" : "not forced");
      test::RecordingFrontend ui;
      const size_t commands = sim_->Sim().Commands().size();
      const int burns = sim_->Sim().Burns();
      DownloadChoice choice;
      choice.imagePath = imagePath_;
      choice.includeBoot = false;
      choice.force = force;
      const DownloadResult report = DownloadWorker(sim_->Session(), choice, ui);
      sim_->Link().Close();
      if (force && c.forcedIsSent) {
        EXPECT_EQ(report.outcome, Outcome::Done) << report.status;
        EXPECT_EQ(sim_->Sim().Burns(), burns + 1);
        continue;
      }
      EXPECT_EQ(report.outcome, Outcome::Failed);
      EXPECT_EQ(report.status, force ? "Download Failed!"
                                     : "Nothing was sent: " + imagePath_ +
                                           " is not a sound image. --force sends it as it is.");
      ASSERT_EQ(ui.MessageTexts().size(), 1u);
      EXPECT_EQ(ui.MessageTexts()[0].rfind(imagePath_ + c.reason, 0), 0u) << ui.MessageTexts()[0];
      EXPECT_EQ(sim_->Sim().Commands().size(), commands);  // not even the probe
      EXPECT_EQ(sim_->Sim().Burns(), burns);
    }
  }
}

// ---- failures ------------------------------------------------------------------------------------------

TEST_F(DownloadRoad, RefusedTransferIsNeverBurnt) {
  sim::Options options;
  options.marker = sim::Marker::V21;
  options.faults.errorBlock = 3;
  options.faults.errorTimes = 2;  // the PC gives up on the second "E" in a row
  ASSERT_NO_FATAL_FAILURE(Connect(options));

  DownloadChoice choice;
  choice.updateAll = true;
  choice.includeBoot = true;
  choice.imagePath = imagePath_;
  const DownloadResult report = Download(choice);

  EXPECT_EQ(report.outcome, Outcome::Failed);
  EXPECT_EQ(report.status, "Download Failed!");
  EXPECT_EQ(sim_->Sim().Burns(), 0);
  EXPECT_FALSE(Contains(CommandsOfDownload(), "burn"));
  EXPECT_TRUE(FlashImagePart() == oldImage_);
}

// A choice that does not fit the receiver's table ends before a byte is sent, never with a read past it.
TEST_F(DownloadRoad, ChoiceThatDoesNotFitTheReceiverSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(Connect({}));
  DownloadChoice rows;
  rows.updateAll = false;
  rows.selection.resize(2);  // the receiver has 3 chunks
  rows.selection[0].path = imagePath_;
  rows.selection[0].byteCount = 100;
  DownloadResult report = Download(rows);
  EXPECT_EQ(report.outcome, Outcome::Failed);
  EXPECT_EQ(report.status, "Download Failed!");

  Session fresh;  // no connect: no table to place an image after the boot loader
  fresh.port.device = sim_->Device();
  DownloadChoice whole;
  whole.updateAll = true;
  whole.includeBoot = false;
  whole.imagePath = imagePath_;
  report = DownloadWorker(fresh, whole, ui_);
  EXPECT_EQ(report.outcome, Outcome::Failed);
  EXPECT_EQ(report.status, "STB has no chunk table, can not leave out the boot loader!");

  EXPECT_EQ(BytesOfDownload(), 0u);
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(DownloadRoad, PortThatCannotBeOpened) {
  Session session;
  session.port.device = folder_ / "no-such-tty";
  DownloadChoice choice;
  choice.includeBoot = true;
  choice.imagePath = imagePath_;
  const DownloadResult report = DownloadWorker(session, choice, ui_);
  EXPECT_EQ(report.outcome, Outcome::Failed);
  EXPECT_EQ(report.status, "Open Serail Port Failed");
}

TEST_F(DownloadRoad, ReceiverThatNeverAnswersTheProbe) {
  SetTimeSpeedup(1000);
  sim::Options options;
  options.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  DownloadChoice choice;
  choice.includeBoot = true;
  choice.imagePath = imagePath_;
  const DownloadResult report = Download(choice);
  EXPECT_EQ(report.outcome, Outcome::Failed);
  EXPECT_EQ(report.status, "serial port probe error!");
  EXPECT_TRUE(ui_.Events().empty());  // this probe writes no status while it tries
}

}  // namespace
}  // namespace torvel
