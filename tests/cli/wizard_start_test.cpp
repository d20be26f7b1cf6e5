// The wizard started from a terminal where there is no display: --version and --help answer, and the wizard
// itself says in one line why it cannot open, never aborting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_process.h"
#include "torvel_version.h"

namespace torvel::test {
namespace {

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

class WizardFromATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(std::string(TORVEL_BIN_DIR) + "/torvel")) GTEST_SKIP() << "no wizard in this build";
  }
  ScratchDir dir_;
};

TEST_F(WizardFromATerminal, VersionAndHelpNeedNoDisplay) {
  const CliRun version = RunProgram("torvel", {"--version"}, dir_.Path(), kNoDisplay);
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("torvel ") + kVersion + "\n");
  EXPECT_EQ(version.err, "");
  for (const char* help : {"--help", "-h"}) {
    const CliRun run = RunProgram("torvel", {help}, dir_.Path(), kNoDisplay);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Usage: torvel", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("setting.txt"), std::string::npos) << run.out;
  }
}

TEST_F(WizardFromATerminal, WithoutADisplayItSaysSoAndEndsWithOne) {
  const CliRun none = RunProgram("torvel", {}, dir_.Path(), kNoDisplay);
  EXPECT_EQ(none.signal, 0);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "torvel: cannot show the wizard: no display (DISPLAY is not set); torvel-cli needs no display.\n");

  // A display named but not there: the toolkit's own fatal end becomes the same one line.
  const CliRun away = RunProgram("torvel", {}, dir_.Path(), kNoDisplay, {"DISPLAY=:77"});
  EXPECT_EQ(away.signal, 0);
  EXPECT_EQ(away.status, 1);
  EXPECT_EQ(away.err, "torvel: cannot show the wizard: the display :77 cannot be opened; torvel-cli needs no display.\n");
}

}  // namespace
}  // namespace torvel::test
