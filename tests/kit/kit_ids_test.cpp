// An id the dialog lacks is a programming error: a debug build stops on it, whether a page asks its own
// dialog or a worker asks through the wizard's front end; a release build goes on and does nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "kit/dialog_controls.h"
#include "kit/dialog_ids.h"
#include "kit/window_frontend.h"

namespace torvel::gui {
namespace {

constexpr int kNoSuchId = 4242;

class KitIds : public ::testing::Test {
 protected:
  DialogControls wizard{kDialogWizard, nullptr, DialogControls::Role::Window};
  DialogControls page{kDialogSelectPage, &wizard, DialogControls::Role::Panel};
};

TEST_F(KitIds, AControlOfTheDialogIsFound) {
  EXPECT_TRUE(page.Has(kIdUpdateAll));
  EXPECT_FALSE(page.Has(kNoSuchId));  // asking whether it is there is no error
  page.SetChecked(kIdUpdateAll, true);
  EXPECT_TRUE(page.IsChecked(kIdUpdateAll));
}

TEST_F(KitIds, AnIdTheDialogLacksStopsADebugBuild) {
  EXPECT_DEBUG_DEATH(page.SetText(kNoSuchId, "x"), "dialog 133 has no control 4242");
  EXPECT_DEBUG_DEATH(page.SetEnabled(kIdNext, false), "dialog 133 has no control 1003");
  EXPECT_DEBUG_DEATH((void)wizard.IsChecked(kIdUpdateAll), "dialog 102 has no control 1009");
  EXPECT_DEBUG_DEATH(page.OnCommand(kNoSuchId, [] {}), "has no control 4242");
}

TEST_F(KitIds, AnIdNoDialogOfTheFrontEndHasStopsADebugBuild) {
  WindowFrontend surface(GuiCallGate::Create(), {&wizard, &page}, &wizard);
  surface.SetText(kIdImagePath, "found on the page");
  EXPECT_EQ(page.Text(kIdImagePath), "found on the page");
  EXPECT_DEBUG_DEATH(surface.SetText(kNoSuchId, "x"), "has no control 4242");
}

}  // namespace
}  // namespace torvel::gui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The dying statement runs in a fresh copy of this program: Qt's threads would not survive a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
