// The wizard against the virtual receiver over a pseudo-terminal: connect, the page state table, page 2's
// choices, both kinds of update, a failed download, and the backup with its checklist, failures and Cancel.
// Every worker call into the windows goes through the real gate to this (the user-interface) thread.
#include <gtest/gtest.h>

#include <QEvent>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "kit/qt/pictures.h"
#include "kit/dialog_ids.h"
#include "link/serial_link.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "wizard_fixture.h"

namespace torvel {
namespace {

using test::WizardHarness;

// The main chunk's payload starts at kBootSlot in the sample images and spans kMainSlot bytes, as
// the flash slices below assume.
constexpr uint32_t kBootSlot = 0x10000;  // the sample image's boot loader
constexpr uint32_t kMainSlot = 0x8000;   // small, so that transfers stay short
constexpr char kSuccess1[] = "Success to Download.";
constexpr char kSuccess2[] = "press \"Back\" to upgrade other.";
constexpr char kChooseSomething[] = "Please Select chunk to Upgrade.";

// The ids of a dialog's controls in the order they were shown.
class ShowOrder : public QObject {
 public:
  // Watches each template control with a non-negative id. The Show handler reads the id back from
  // the widget's object name, so it relies on controls being named by their id number.
  explicit ShowOrder(gui::DialogControls& dialog) {
    for (const gui::ControlTemplate& c : dialog.Template().controls)
      if (c.id >= 0) dialog.Native().Control(c.id)->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) order.push_back(watched->objectName().toInt());
    // Returns false so the Show event still reaches the control.
    return false;
  }
  std::vector<int> order;
};

// Copies bytes [from, to); to must not exceed the vector's size.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                              bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// Icons are compared by their 16-pixel renderings.
bool SameImage(const QIcon& a, const QIcon& b) { return a.pixmap(16).toImage() == b.pixmap(16).toImage(); }

class WizardRoads : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeSpeedup(2);  // the steps' pauses; echo waits keep room for a loaded machine
    ASSERT_TRUE(h_.Ok());
    h_.WriteSettings();
    h_.WriteFile("new.bin", newImage_);
  }
  // Restores the normal pace so that a test which raised the speedup does not affect the next one.
  void TearDown() override { SetTimeSpeedup(1); }

  void Start(sim::Options options = {}) {
    // The flash is always set to the old image, overriding any flash the caller put in options.
    options.flash = oldImage_;
    ASSERT_TRUE(h_.StartReceiver(std::move(options))) << h_.Error();
    ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  }
  void StartConnected(sim::Options options = {}) {
    ASSERT_NO_FATAL_FAILURE(Start(std::move(options)));
    // A failed connect prints page 1's status line and the receiver's log.
    ASSERT_TRUE(h_.Connect()) << h_.Page1().Text(kIdConnectStatus2) << "\n" << h_.Receiver().Log();
  }
  QTreeWidget* List() { return h_.Wizard().SelectPage().Controls().Native().As<QTreeWidget>(kIdChunkList); }
  // The list's current item is what the menu commands and double-clicks act on.
  void ChooseItem(int item) { List()->setCurrentItem(List()->topLevelItem(item)); }

  // Exactly one of the three pages may be visible, the one that matches page.
  void ExpectPageState(int page) {
    gui::CTorvelDlg& w = h_.Wizard();
    EXPECT_EQ(w.Page(), page);
    EXPECT_EQ(w.ConnectPage().IsVisible(), page == gui::kPage1);
    EXPECT_EQ(w.SelectPage().IsVisible(), page == gui::kPage2);
    EXPECT_EQ(w.DownloadPage().IsVisible(), page == gui::kPage3);
  }
  // A good download leaves both progress bars at 100, exactly one reboot, the link closed, and
  // Back as the only enabled button.
  void ExpectSucceeded() {
    EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus1), kSuccess1) << h_.Receiver().Log();
    EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus2), kSuccess2);
    EXPECT_EQ(h_.Page3().Progress(kIdRamProgress), 100);
    EXPECT_EQ(h_.Page3().Progress(kIdBurnProgress), 100);
    EXPECT_EQ(h_.Page3().Text(kIdBurnPercent), "100%");
    EXPECT_EQ(h_.Receiver().Reboots(), 1);
    EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
    EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
    EXPECT_FALSE(h_.Frame().IsEnabled(kIdNext));
  }
  // After a good download Back starts over on page 1.
  void ExpectBackStartsOver() {
    h_.Click(h_.Frame(), kIdBack);
    ExpectPageState(gui::kPage1);
    EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
    EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
    EXPECT_TRUE(h_.Page1().IsEnabled(kIdSaveCopy));
    EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "");
  }

  // Seeds 1 and 2 give two different images with the same layout, so writing the new one is
  // visible in the flash.
  const std::vector<uint8_t> oldImage_ = sim::SampleImage(kMainSlot, 1);
  const std::vector<uint8_t> newImage_ = sim::SampleImage(kMainSlot, 2);
  WizardHarness h_;
};

TEST_F(WizardRoads, ConnectThatFailsStaysOnPage1) {
  sim::Options silent;
  silent.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(silent));
  SetTimeSpeedup(50);  // 21 probes that are never answered

  h_.Click(h_.Frame(), kIdNext);
  // Checked straight after the click, before any events run, so Next itself sets this text and
  // disables the buttons.
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "Connect to STB, Please Wait ");
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_FALSE(h_.Page1().IsEnabled(kIdSaveCopy));

  ASSERT_TRUE(h_.WaitUntil([&] { return h_.Frame().IsEnabled(kIdNext) && !h_.Wizard().Workers().Busy(); }));
  ExpectPageState(gui::kPage1);
  // The probe failure is reported in the status line, not in a box; the first line keeps its
  // waiting text.
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2), "serial port probe error!");
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "Connect to STB, Please Wait ");
  EXPECT_TRUE(h_.Page1().IsEnabled(kIdSaveCopy));
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_TRUE(h_.answers.boxes.empty());
}

TEST_F(WizardRoads, ConnectFillsPage2AndBackNextFollowTheStateTable) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  ExpectPageState(gui::kPage2);
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  // The connect closes the link again once page 2 is filled.
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "");
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2), "");

  // The boot loader (row 0) is masked: two items whose data are their receiver rows.
  ASSERT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "MAINCODE");
  EXPECT_EQ(List()->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(List()->topLevelItem(1)->text(0), "DEFAULTDB");
  EXPECT_EQ(List()->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
  // Strip index 0 marks an item with no file chosen; index 1 marks one with a file, as the next
  // test shows.
  EXPECT_TRUE(SameImage(List()->topLevelItem(0)->icon(0), gui::StripImage("136", 0)));
  EXPECT_TRUE(h_.Page2().IsShown(kIdIncludeBoot));  // the settings offer it
  EXPECT_TRUE(h_.Page2().IsChecked(kIdUpdateAll));
  // While update-all is ticked, the chunk list is disabled.
  EXPECT_FALSE(h_.Page2().IsEnabled(kIdChunkList));

  h_.Click(h_.Frame(), kIdBack);
  ExpectPageState(gui::kPage1);
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  // A second Back on page 1 changes nothing.
  h_.Click(h_.Frame(), kIdBack);  // nothing further back
  ExpectPageState(gui::kPage1);

  // A second connect replaces the table.
  ASSERT_TRUE(h_.Connect());
  ExpectPageState(gui::kPage2);
  // Two handshakes show that the second connect talked to the receiver again rather than reusing
  // the table.
  EXPECT_EQ(h_.Receiver().Handshakes(), 2);
  EXPECT_EQ(List()->topLevelItemCount(), 2);
}

TEST_F(WizardRoads, Page2RefusesAnEmptyChoiceAndTakesChunkFiles) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  // Whole image ticked, no image chosen.
  h_.Click(h_.Frame(), kIdNext);
  // The refusal is a single exclamation box, and the wizard stays on page 2.
  ASSERT_EQ(h_.answers.boxes.size(), 1u);
  EXPECT_EQ(h_.answers.boxes[0].text, kChooseSomething);
  EXPECT_EQ(h_.answers.boxes[0].caption, "Torvel");
  EXPECT_EQ(h_.answers.boxes[0].icon, Icon::Exclamation);
  ExpectPageState(gui::kPage2);

  // Chosen chunks, none with a file.
  h_.Click(h_.Page2(), kIdUpdateAll);
  EXPECT_TRUE(h_.Page2().IsEnabled(kIdChunkList));
  EXPECT_FALSE(h_.Page2().IsEnabled(kIdImageButton));
  EXPECT_FALSE(h_.Page2().IsEnabled(kIdIncludeBoot));
  EXPECT_TRUE(h_.Page2().IsEnabled(kIdImagePath));
  h_.Click(h_.Frame(), kIdNext);
  EXPECT_EQ(h_.answers.texts().back(), kChooseSomething);
  ExpectPageState(gui::kPage2);

  gui::CDlgSelect& page = h_.Wizard().SelectPage();
  // With no current item, ShowListMenu returns false and shows nothing.
  EXPECT_FALSE(page.ShowListMenu(gui::ScreenPoint{0, 0}));  // nothing selected: no menu

  // A payload file for MAINCODE (row 1), then taken away again.
  h_.WriteFile("main.dat", std::vector<uint8_t>(100, 0x5A));
  const QString payload = QString::fromStdString(h_.Path("main.dat"));
  // OnMenuCommand acts on the current item, so MAINCODE is made current first.
  ChooseItem(0);
  h_.answers.openFiles.push_back(payload);
  page.OnMenuCommand(kIdOpenFile);
  // A payload's file dialog offers every file.
  EXPECT_EQ(h_.answers.filters.back(), "All File(*)");
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "MAINCODE:    " + payload);
  EXPECT_TRUE(SameImage(List()->topLevelItem(0)->icon(0), gui::StripImage("136", 1)));
  // Selection() is indexed by receiver row, so MAINCODE is entry 1. Its byteCount is kMainSlot
  // even though the file holds only 100 bytes.
  EXPECT_EQ(page.Selection()[1].path, payload.toStdString());
  EXPECT_EQ(page.Selection()[1].byteCount, kMainSlot);

  page.OnMenuCommand(kIdCancelSelect);
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "MAINCODE");
  EXPECT_TRUE(SameImage(List()->topLevelItem(0)->icon(0), gui::StripImage("136", 0)));
  EXPECT_FALSE(page.Selection()[1].Chosen());

  // A file too large for a payload that holds no such chunk: refused, the item unchanged.
  h_.WriteFile("junk.bin", std::vector<uint8_t>(kMainSlot + 200, 0x11));
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("junk.bin")));
  // Emitting itemDoubleClicked opens the same file choice as the menu command.
  emit List()->itemDoubleClicked(List()->topLevelItem(0), 0);
  EXPECT_EQ(h_.answers.texts().back(), "could not find corresponding chunk.");
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "MAINCODE");
  EXPECT_FALSE(page.Selection()[1].Chosen());
  ExpectPageState(gui::kPage2);
}

// Page 2's Next walks a whole image as inspect does: one that is not sound is never sent, and the wizard
// stays on page 2 with the reason; a chunk file that is an image cut short gets no row.
TEST_F(WizardRoads, Page2RefusesAnUnsoundImageAndACutImageAsAPayload) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  std::vector<uint8_t> broken = newImage_;
  // Flipping one bit at kBootSlot + 300 breaks the checksum of the chunk at 0x10000, which the
  // message names.
  broken[kBootSlot + 300] ^= 0x01;
  h_.WriteFile("broken.bin", broken);
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("broken.bin")));
  h_.Click(h_.Page2(), kIdImageButton);
  // Counted before Next, so an equal count afterwards proves that nothing was sent.
  const size_t commands = h_.Receiver().Commands().size();
  h_.Click(h_.Frame(), kIdNext);
  ASSERT_EQ(h_.answers.boxes.size(), 1u);
  EXPECT_TRUE(h_.answers.boxes[0].text.startsWith(
      QString::fromStdString(h_.Path("broken.bin") + ": the chunk chain is not sound at 0x00010000: checksum 0x")))
      << h_.answers.boxes[0].text.toStdString();
  EXPECT_EQ(h_.answers.boxes[0].icon, Icon::Exclamation);
  ExpectPageState(gui::kPage2);
  EXPECT_EQ(h_.Page2().Text(kIdImagePath), h_.Path("broken.bin"));
  EXPECT_EQ(h_.Receiver().Commands().size(), commands);  // nothing on the line

  h_.Click(h_.Page2(), kIdUpdateAll);
  // The first 0x7000 bytes of the new image start with the BOOTLOADER chunk, so the file is
  // recognised as the start of an image rather than a payload.
  h_.WriteFile("part.bin", std::vector<uint8_t>(newImage_.begin(), newImage_.begin() + 0x7000));  // the whole boot-loader chunk
  ChooseItem(0);  // MAINCODE
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("part.bin")));
  emit List()->itemDoubleClicked(List()->topLevelItem(0), 0);
  EXPECT_EQ(h_.answers.texts().back().toStdString(),
            h_.Path("part.bin") + " begins with the chunk BOOTLOADER: it is an image cut short, not a payload of "
                                  "MAINCODE.");
  EXPECT_EQ(List()->topLevelItem(0)->text(0), "MAINCODE");
  EXPECT_FALSE(h_.Wizard().SelectPage().Selection()[1].Chosen());
}

TEST_F(WizardRoads, ChosenChunksUpdate) {
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  h_.Click(h_.Page2(), kIdUpdateAll);
  ChooseItem(0);  // MAINCODE, taken from the new image
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  emit List()->itemDoubleClicked(List()->topLevelItem(0), 0);
  // The version report is the only box shown.
  EXPECT_EQ(h_.answers.texts(), std::vector<QString>{"Slave: V1.20, Local: V1.20"});

  // Next moves to page 3 at once with both buttons disabled. The click inside Download() then hits
  // a disabled Next and only waits for the report.
  h_.Click(h_.Frame(), kIdNext);
  ExpectPageState(gui::kPage3);
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_EQ(h_.Page3().Text(kIdRamPercent), "0%");
  EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus1), "");
  ASSERT_TRUE(h_.Download());
  ExpectSucceeded();

  const std::vector<uint8_t> flash = h_.Receiver().Flash();
  EXPECT_EQ(Slice(flash, 0, kBootSlot), Slice(oldImage_, 0, kBootSlot));  // moved, unchanged
  // Only MAINCODE's slot takes the new bytes, and everything after it still matches the old image.
  EXPECT_EQ(Slice(flash, kBootSlot, kBootSlot + kMainSlot), Slice(newImage_, kBootSlot, kBootSlot + kMainSlot));
  EXPECT_EQ(Slice(flash, kBootSlot + kMainSlot, oldImage_.size()),
            Slice(oldImage_, kBootSlot + kMainSlot, oldImage_.size()));
  ExpectBackStartsOver();
}

// The parameter tells whether the include-boot box is ticked.
class WholeImage : public WizardRoads, public ::testing::WithParamInterface<bool> {};

TEST_P(WholeImage, UpdateWritesTheImage) {
  const bool includeBoot = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartConnected());
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  h_.Click(h_.Page2(), kIdImageButton);
  // The image dialog offers .abs and .bin files together.
  EXPECT_EQ(h_.answers.filters.back(), "bin File(*.abs *.bin)");
  EXPECT_EQ(h_.Page2().Text(kIdImagePath), h_.Path("new.bin"));
  if (includeBoot) h_.Click(h_.Page2(), kIdIncludeBoot);

  ASSERT_TRUE(h_.Download());
  ExpectSucceeded();
  const std::vector<uint8_t> flash = h_.Receiver().Flash();
  // With include-boot the whole new image must be in the flash; without it the first kBootSlot
  // bytes must keep the old image.
  const size_t from = includeBoot ? 0 : kBootSlot;
  EXPECT_EQ(Slice(flash, from, newImage_.size()), Slice(newImage_, from, newImage_.size()));
  if (!includeBoot) {
    EXPECT_EQ(Slice(flash, 0, kBootSlot), Slice(oldImage_, 0, kBootSlot));
  }
  EXPECT_EQ(h_.answers.boxes.size(), 0u);
  ExpectBackStartsOver();
}

INSTANTIATE_TEST_SUITE_P(BootLoader, WholeImage, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Included" : "Cut"; });

TEST_F(WizardRoads, FailedDownloadGoesBackToPage2) {
  sim::Options burnFails;
  // With this fault the burn fails, so the download reports failure and the receiver never
  // reboots.
  burnFails.faults.burnErrorAtKiB = 0;
  ASSERT_NO_FATAL_FAILURE(StartConnected(burnFails));
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  h_.Click(h_.Page2(), kIdImageButton);

  ASSERT_TRUE(h_.Download());
  EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus1), "Burn Flash Failed!");
  EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus2), "");
  EXPECT_FALSE(h_.answers.boxes.empty());  // the burn told why first
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_EQ(h_.Receiver().Reboots(), 0);

  // After a failed download Back leads to page 2, not page 1, with Next enabled again.
  h_.Click(h_.Frame(), kIdBack);
  ExpectPageState(gui::kPage2);
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_EQ(h_.Page2().Text(kIdImagePath), h_.Path("new.bin"));  // kept for another try
}

// A receiver that stops answering during the burn: page 3's status line counts the silent seconds, then says
// why the download failed.
TEST_F(WizardRoads, DownloadWhoseReceiverStopsAnsweringSaysSoOnPage3) {
  sim::Options silent;
  silent.faults.silentAfter = "burn";
  ASSERT_NO_FATAL_FAILURE(StartConnected(silent));
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  h_.Click(h_.Page2(), kIdImageButton);

  h_.Click(h_.Frame(), kIdNext);
  // Time is sped up only once burn is the last command, so the earlier steps run at the normal
  // test pace.
  ASSERT_TRUE(h_.WaitUntil([&] {
    const std::vector<std::string> commands = h_.Receiver().Commands();
    return !commands.empty() && commands.back() == "burn";
  }));
  SetTimeSpeedup(50);  // the minute of silence in a little more than a second
  // Only the prefix is matched, since the count of silent seconds keeps changing.
  ASSERT_TRUE(h_.WaitUntil(
      [&] { return h_.Page3().Text(kIdDownloadStatus2).rfind("No answer from the receiver for ", 0) == 0; }));
  ASSERT_TRUE(h_.WaitUntil([&] { return !h_.Wizard().Workers().Busy(); }));
  EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus1), "Burn Flash Failed!");
  EXPECT_EQ(h_.Page3().Text(kIdDownloadStatus2), "The receiver stopped answering (no byte for 60 s).");
  // Both boxes come, in this order, before the final status.
  EXPECT_EQ(h_.answers.texts(), (std::vector<QString>{"No return data!", "burn error!"}));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdBack));
}

// Unplugged in the middle of the stream: page 1 again, saying why, where Next finds the receiver once it is back.
TEST_F(WizardRoads, DownloadWhoseReceiverVanishesGoesBackToPage1) {
  sim::Options vanishes;
  // The receiver disappears 5000 bytes into the transferraw stream, before any burn.
  vanishes.faults.vanishIn = "transferraw";
  vanishes.faults.vanishAfterBytes = 5000;
  ASSERT_NO_FATAL_FAILURE(StartConnected(vanishes));
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("new.bin")));
  h_.Click(h_.Page2(), kIdImageButton);

  h_.Click(h_.Frame(), kIdNext);
  // The wizard returns to page 1, not page 2, and waits for the workers so that the state checked
  // below is final.
  ASSERT_TRUE(h_.WaitUntil([&] { return h_.Wizard().Page() == gui::kPage1 && !h_.Wizard().Workers().Busy(); }));
  ExpectPageState(gui::kPage1);
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "Download Failed!");
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2),
            "The serial device " + h_.Receiver().DevicePath() + " is gone (unplugged?)");
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  // On page 1 Back stays disabled while Next can look for the receiver again.
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_TRUE(h_.Page1().IsEnabled(kIdSaveCopy));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_EQ(h_.Receiver().Burns(), 0);
}

TEST_F(WizardRoads, BackupSavesTheFlashAndTicksOffEachStep) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Created before the click so that every Show in the backup dialog is recorded.
  ShowOrder shown(h_.BackupDialog());
  // Answered without an extension; the copy is read back from copy.bin below.
  h_.answers.saveFiles.push_back(QString::fromStdString(h_.Path("copy")));
  h_.Click(h_.Page1(), kIdSaveCopy);
  EXPECT_TRUE(h_.Wizard().ConnectPage().Backup().IsVisible());
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdNext));
  // While the backup dialog is up, page 1's port controls and its save button are hidden and Next
  // is disabled.
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) EXPECT_FALSE(h_.Page1().IsShown(id)) << id;

  ASSERT_TRUE(h_.WaitUntil([&] { return !h_.Wizard().ConnectPage().Backup().Running(); }));
  // The streamed message, which reads boxes[0], is evaluated only when the check fails, that is
  // when boxes is not empty.
  EXPECT_TRUE(h_.answers.boxes.empty()) << h_.answers.boxes[0].text.toStdString();
  // The status line and Cancel appear with the dialog, then each step of the checklist, then Finish.
  EXPECT_EQ(shown.order, (std::vector<int>{kIdBackupStatus, kIdCancel, kIdOpenPortLabel, kIdOpenPortDone,
                                           kIdTestPortLabel, kIdTestPortDone, kIdLoadLabel, kIdDumpProgress,
                                           kIdDumpPercent, kIdLoadDone, kIdSaveLabel, kIdSaveDone, kIdFinish}));
  // Cancel is hidden by the time Finish has appeared.
  EXPECT_FALSE(h_.BackupDialog().IsShown(kIdCancel));
  EXPECT_EQ(h_.BackupDialog().Text(kIdDumpPercent), "100%");
  // The copy holds the whole flash, and the receiver reboots once at the end.
  EXPECT_EQ(test::ReadWholeFile(h_.Path("copy.bin")), h_.Receiver().Flash());
  EXPECT_EQ(h_.Receiver().Reboots(), 1);
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());

  // Finish closes the dialog and brings back page 1's controls with an empty status.
  h_.Click(h_.BackupDialog(), kIdFinish);
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) EXPECT_TRUE(h_.Page1().IsShown(id)) << id;
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "");
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
}

TEST_F(WizardRoads, BackupThatCannotOpenItsTarget) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The target's folder does not exist, so the backup fails before the port is touched, as the
  // zero handshake count shows.
  ASSERT_TRUE(h_.Backup(h_.Path("no-such-folder/copy.bin")));
  ASSERT_EQ(h_.answers.boxes.size(), 1u);
  EXPECT_EQ(h_.answers.boxes[0].text, "Can not open file!");
  EXPECT_EQ(h_.answers.boxes[0].caption, "Warning");
  EXPECT_EQ(h_.answers.boxes[0].icon, Icon::Warning);
  // The box's owner is the backup dialog rather than the frame.
  EXPECT_EQ(h_.answers.boxes[0].owner, &h_.BackupDialog());  // the dialog's own box
  EXPECT_TRUE(h_.BackupDialog().IsShown(kIdCancel));
  EXPECT_FALSE(h_.BackupDialog().IsShown(kIdFinish));
  EXPECT_EQ(h_.Receiver().Handshakes(), 0);
  // Cancel is the only way out, and it restores page 1.
  h_.Click(h_.BackupDialog(), kIdCancel);
  EXPECT_TRUE(h_.Page1().IsShown(kIdSaveCopy));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
}

TEST_F(WizardRoads, BackupOfASilentReceiverFailsAndCancelClosesThePort) {
  sim::Options silent;
  silent.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(silent));
  SetTimeSpeedup(50);
  // The probe fails, so the step that tests the port is never ticked off, Finish never appears and
  // no file is created.
  ASSERT_TRUE(h_.Backup(h_.Path("copy.bin")));
  EXPECT_EQ(h_.answers.texts(), std::vector<QString>{"serial port probe error!"});
  EXPECT_EQ(h_.answers.boxes[0].caption, "Torvel");
  EXPECT_TRUE(h_.BackupDialog().IsShown(kIdCancel));
  EXPECT_FALSE(h_.BackupDialog().IsShown(kIdFinish));
  EXPECT_FALSE(h_.BackupDialog().IsShown(kIdTestPortDone));
  EXPECT_FALSE(std::filesystem::exists(h_.Path("copy.bin"))) << "a failed backup left a new target behind";

  h_.Click(h_.BackupDialog(), kIdCancel);
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  // The link is checked only after the workers finish, since Cancel returns before the worker has
  // wound down.
  ASSERT_TRUE(h_.WaitUntil([&] { return !h_.Wizard().Workers().Busy(); }));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  // No stop request is left pending once the worker has ended.
  EXPECT_FALSE(h_.Wizard().SessionState().link.StopRequested());
}

// Unplugged in the middle of a dump: the backup's own box, then page 1 keeps the line that says the device is
// gone once the dialog is closed, and the earlier copy is as it was.
TEST_F(WizardRoads, BackupWhoseReceiverVanishesLeavesTheReasonOnPage1) {
  sim::Options vanishes;
  vanishes.faults.vanishIn = "dump";
  // The receiver disappears after the first byte of the dump.
  vanishes.faults.vanishAfterBytes = 1;
  ASSERT_NO_FATAL_FAILURE(Start(vanishes));
  // An existing three-byte file, to show that a failed backup leaves the earlier copy as it was.
  h_.WriteFile("copy.bin", {'o', 'l', 'd'});
  ASSERT_TRUE(h_.Backup(h_.Path("copy.bin")));
  EXPECT_EQ(h_.answers.texts(), std::vector<QString>{"Failed to dump."});
  EXPECT_TRUE(h_.BackupDialog().IsShown(kIdCancel));

  h_.Click(h_.BackupDialog(), kIdCancel);
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2),
            "The serial device " + h_.Receiver().DevicePath() + " is gone (unplugged?)");
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_EQ(test::ReadWholeFile(h_.Path("copy.bin")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Cancel while the worker waits for this thread: it is released, takes no further step, and the windows
// never wait for it.
TEST_F(WizardRoads, CancelWhileTheWorkerWaitsForTheWindows) {
  sim::Options silent;
  silent.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(silent));
  SetTimeSpeedup(50);
  // The hook clicks Cancel while the box counts as open, that is while the worker waits for this
  // thread to answer.
  h_.answers.onMessage = [&](const test::Box&) { h_.Click(h_.BackupDialog(), kIdCancel); };
  ShowOrder shown(h_.BackupDialog());
  ASSERT_TRUE(h_.Backup(h_.Path("copy.bin")));
  EXPECT_EQ(h_.answers.texts(), std::vector<QString>{"serial port probe error!"});
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  EXPECT_TRUE(h_.Page1().IsShown(kIdSaveCopy));
  ASSERT_TRUE(h_.WaitUntil([&] { return !h_.Wizard().Workers().Busy(); }));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_FALSE(h_.Wizard().SessionState().link.StopRequested());
  // The released worker took no further step, so Finish was never shown.
  EXPECT_EQ(std::count(shown.order.begin(), shown.order.end(), kIdFinish), 0);
}

TEST_F(WizardRoads, CancelInTheMiddleOfADump) {
  sim::Options slow;
  // Pacing the receiver at this rate keeps the dump running long enough for Cancel to land in the
  // middle of it.
  slow.paceBaud = 115200;  // the dump of 2 MiB would take minutes
  ASSERT_NO_FATAL_FAILURE(Start(slow));
  ShowOrder shown(h_.BackupDialog());
  h_.answers.saveFiles.push_back(QString::fromStdString(h_.Path("copy.bin")));
  h_.Click(h_.Page1(), kIdSaveCopy);
  ASSERT_TRUE(h_.WaitUntil([&] { return h_.BackupDialog().IsShown(kIdDumpProgress); }));
  // Progress above 0 shows that the dump data is already flowing.
  ASSERT_TRUE(h_.WaitUntil([&] { return h_.BackupDialog().Progress(kIdDumpProgress) > 0; }));

  h_.Click(h_.BackupDialog(), kIdCancel);
  // Page 1 is back at once, while the worker may still be winding down.
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) EXPECT_TRUE(h_.Page1().IsShown(id)) << id;
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2), "");
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));

  // Up to 30 s for the worker to notice the cancel and close the port.
  ASSERT_TRUE(h_.WaitUntil([&] { return !h_.Wizard().Workers().Busy(); }, 30000));
  EXPECT_FALSE(h_.Wizard().SessionState().link.IsOpen());
  EXPECT_FALSE(h_.Wizard().SessionState().link.StopRequested());
  // The load step was never ticked off, and the receiver was not rebooted.
  EXPECT_EQ(std::count(shown.order.begin(), shown.order.end(), kIdLoadDone), 0);
  EXPECT_TRUE(h_.answers.boxes.empty());
  EXPECT_EQ(h_.Receiver().Reboots(), 0);
  // Nothing at the new target's name, never a half-written file, and no temporary beside it.
  const std::filesystem::path folder = std::filesystem::path(h_.Path("copy.bin")).parent_path();
  // No file name in the scratch folder may start with copy.bin or torvel-, which covers both the
  // target and any temporary beside it.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_NE(entry.path().filename().string().rfind("copy.bin", 0), 0u) << entry.path();
    EXPECT_NE(entry.path().filename().string().rfind("torvel-", 0), 0u) << entry.path();
  }

  // The port is free again for the next road.
  ASSERT_TRUE(h_.Connect()) << h_.Page1().Text(kIdConnectStatus2);
  ExpectPageState(gui::kPage2);
}

}  // namespace
}  // namespace torvel
