// Page 2's checks against the virtual receiver over a pseudo-terminal: a copy of the flash first (1050), a
// read-back after the burn (1051) and only the changed chunks (1052), as the download road runs them for
// torvel-cli's --backup, --verify and --changed-only. One table: the cases differ only in data.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "kit/dialog_ids.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "wizard_fixture.h"

namespace torvel {
namespace {

using test::WizardHarness;

constexpr uint32_t kMainAt = 0x10000;   // after the sample's boot-loader slot
constexpr uint32_t kMainSlot = 0x8000;  // small, so that transfers stay short
constexpr char kSuccess2[] = "press \"Back\" to upgrade other.";

// The sample's chunks with a checksum on the last one too, so that only a changed payload counts as changed.
std::vector<sim::ImageChunk> CheckedChunks(unsigned mainSeed) {
  std::vector<sim::ImageChunk> chunks = sim::SampleChunks(kMainSlot, 1);
  chunks[1].payload = sim::SampleChunks(kMainSlot, mainSeed)[1].payload;
  chunks[2].id = 0x02FD0100;
  chunks[2].name = "USERDB";
  chunks[2].noCrc = false;
  return chunks;
}

struct ChecksCase {
  const char* name;
  bool saveCopy, verify, changedOnly;  // the boxes 1050, 1051, 1052
  const char* copyTarget;              // the save dialog's answer; nullptr: cancelled
  int wrongByteAt;                     // the receiver burns one byte wrong there; -1: none
  // What must follow.
  int page;                            // where the wizard stays
  const char* status1;                 // line 1019
  const char* status2;                 // line 1020
  std::vector<std::string> transfers;  // how the transfer commands after the connect begin; empty: nothing at
                                       // all is sent
  bool copyIsOldFlash;                 // the copy holds the flash as it was
  int reboots;
};

class WizardChecks : public ::testing::TestWithParam<ChecksCase> {
 protected:
  void SetUp() override {
    SetTimeSpeedup(2);
    ASSERT_TRUE(h_.Ok());
    h_.WriteSettings();
    h_.WriteFile("new.bin", newImage_);
  }
  void TearDown() override { SetTimeSpeedup(1); }

  const std::vector<uint8_t> oldImage_ = sim::BuildImage(CheckedChunks(1));
  const std::vector<uint8_t> newImage_ = sim::BuildImage(CheckedChunks(5));  // MAINCODE changed
  WizardHarness h_;
};

TEST_P(WizardChecks, RunAroundTheDownload) {
  const ChecksCase& c = GetParam();
  sim::Options options;
  options.flash = oldImage_;
  options.faults.burnWrongByteAt = c.wrongByteAt;
  ASSERT_TRUE(h_.StartReceiver(options)) << h_.Error();
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  ASSERT_TRUE(h_.Connect()) << h_.Page1().Text(kIdConnectStatus2) << "\n" << h_.Receiver().Log();
  const std::vector<uint8_t> oldFlash = h_.Receiver().Flash();
  const size_t connectCommands = h_.Receiver().Commands().size();

  // All three start unticked; only a whole image can send just its changed chunks.
  for (int id : {kIdSaveCopyFirst, kIdVerifyAfter, kIdChangedOnly}) EXPECT_FALSE(h_.Page2().IsChecked(id)) << id;
  EXPECT_TRUE(h_.Page2().IsEnabled(kIdChangedOnly));
  h_.Click(h_.Page2(), kIdUpdateAll);
  EXPECT_FALSE(h_.Page2().IsEnabled(kIdChangedOnly));
  h_.Click(h_.Page2(), kIdUpdateAll);
  EXPECT_TRUE(h_.Page2().IsEnabled(kIdChangedOnly));

  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  h_.Click(h_.Page2(), kIdImageButton);
  if (c.saveCopy) h_.Click(h_.Page2(), kIdSaveCopyFirst);
  if (c.verify) h_.Click(h_.Page2(), kIdVerifyAfter);
  if (c.changedOnly) h_.Click(h_.Page2(), kIdChangedOnly);
  if (c.copyTarget != nullptr) h_.answers.saveFiles.push_back(QString::fromStdString(h_.Path(c.copyTarget)));

  ASSERT_TRUE(h_.Download());
  EXPECT_EQ(h_.Wizard().Page(), c.page);
  if (c.saveCopy) {
    ASSERT_EQ(h_.answers.filters.size(), 2u);  // the image's, then the copy's
    EXPECT_EQ(h_.answers.filters.back(), "binary File(*.bin)");
  }
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_EQ(h_.Frame().IsEnabled(kIdNext), c.page == gui::kPage2);
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  if (c.page == gui::kPage3) {
    EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus1), c.status1) << h_.Receiver().Log();
    EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus2), c.status2);
  }

  const std::vector<std::string> commands = h_.Receiver().Commands();
  const std::vector<std::string> after(commands.begin() + static_cast<std::ptrdiff_t>(connectCommands), commands.end());
  std::vector<std::string> transfers;
  std::copy_if(after.begin(), after.end(), std::back_inserter(transfers),
               [](const std::string& command) { return command.rfind("transfer", 0) == 0; });
  ASSERT_EQ(transfers.size(), c.transfers.size()) << h_.Receiver().Log();
  for (size_t i = 0; i < transfers.size(); ++i) EXPECT_EQ(transfers[i].rfind(c.transfers[i], 0), 0u) << transfers[i];
  if (c.transfers.empty()) {
    EXPECT_TRUE(after.empty()) << h_.Receiver().Log();
  }
  EXPECT_EQ(h_.Receiver().Reboots(), c.reboots);

  if (c.copyTarget != nullptr) {
    const std::string copy = h_.Path(c.copyTarget);
    EXPECT_EQ(std::filesystem::exists(copy), c.copyIsOldFlash);
    if (c.copyIsOldFlash) {
      EXPECT_EQ(test::ReadWholeFile(copy), oldFlash);
    }
  }
  const std::vector<uint8_t> flash = h_.Receiver().Flash();
  if (c.reboots == 1) {
    EXPECT_TRUE(std::equal(newImage_.begin(), newImage_.end(), flash.begin())) << "the new image was not written";
  } else if (c.transfers.empty()) {
    EXPECT_EQ(flash, oldFlash);
  }

  // After a failure Back leads to page 2, where Next tries again at once.
  if (c.page == gui::kPage3 && c.reboots == 0) {
    h_.Click(h_.Frame(), kIdBack);
    EXPECT_EQ(h_.Wizard().Page(), gui::kPage2);
    EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WizardChecks,
    ::testing::Values(
        ChecksCase{"AllThree", true, true, true, "old.bin", -1, gui::kPage3, "Verified.", kSuccess2,
                   {"transfer 32768"}, true, 1},
        ChecksCase{"VerifyFindsAWrongByte", false, true, false, nullptr, static_cast<int>(kMainAt + 0x100),
                   gui::kPage3, "Verify failed: MAINCODE differs at 0x00010100", "", {"transferraw"}, false, 0},
        ChecksCase{"CopyThatCannotBeWritten", true, false, false, "no-such-folder/old.bin", -1, gui::kPage3,
                   "Nothing was written: the flash could not be copied first.", "", {}, false, 0},
        ChecksCase{"CancelledSaveDialog", true, false, false, nullptr, -1, gui::kPage2, "", "", {}, false, 0}),
    [](const ::testing::TestParamInfo<ChecksCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvel
