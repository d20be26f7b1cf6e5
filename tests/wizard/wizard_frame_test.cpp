// The wizard's frame without a receiver: start-up, the fresh wizard, the about item, Enter, the port page's
// lists, page 2 filled from a table, the save-a-copy name rule, the file dialogs' filters.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>

#include "kit/file_filter.h"
#include "kit/qt/file_dialog_filter.h"
#include <cstring>

#include "app/about_dlg.h"
#include "app/torvel_app.h"
#include "kit/file_filter.h"
#include "kit/qt/file_dialog_filter.h"
#include "kit/user_answers.h"
#include "kit/dialog_ids.h"
#include "pages/dlg_connect.h"
#include "pages/dlg_select.h"
#include "protocol/version_query.h"
#include "torvel_version.h"
#include "support/fake_sysfs.h"
#include "wizard_fixture.h"

namespace torvel {
namespace {

using test::WizardHarness;

// Used to prove that a refused start left every top-level window hidden.
bool AnyWindowShown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return true;
  return false;
}

// With no settings file, InitInstance reports false after exactly one box, which names the full
// path of setting.txt in the scratch folder.
TEST(WizardStart, WithoutSettingsShowsOnlyTheMessage) {
  WizardHarness h;
  ASSERT_TRUE(h.Ok());
  // No setting.txt in the current directory: InitInstance returns without running the wizard.
  EXPECT_FALSE(gui::CTorvelApp().InitInstance());
  ASSERT_EQ(h.answers.boxes.size(), 1u);
  EXPECT_EQ(h.answers.boxes[0].text,
            QString::fromStdString("Fail to Read setting.txt\n" + h.Path("setting.txt") + ": not found"));
  EXPECT_EQ(h.answers.boxes[0].caption, "Torvel");
  EXPECT_FALSE(AnyWindowShown());
}

TEST(WizardStart, BrokenSettingsAreRefusedTheSameWay) {
  WizardHarness h;
  // Everything but the transfer-format key, so the refusal is caused by that key alone.
  h.WriteSettings("[Include_Boot]:1\r\n");  // no transfer format
  gui::CTorvelDlg wizard;
  EXPECT_FALSE(wizard.Create());
  EXPECT_EQ(h.answers.texts(), std::vector<QString>{QString::fromStdString(
                                  "Fail to Read setting.txt\n" + h.Path("setting.txt") +
                                  ": the key \"[TRANSFER_FORMAT2]:\" is missing")});
  // The frame stays hidden after a failed Create.
  EXPECT_FALSE(wizard.Controls().IsVisible());
}

// A wizard opened with the default settings and no receiver, so the port box holds whatever the
// wizard filled in itself.
class FreshWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h_.Ok());
    h_.WriteSettings();
    ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  }
  WizardHarness h_;
};

TEST_F(FreshWizard, StartsOnThePortPage) {
  gui::CTorvelDlg& w = h_.Wizard();
  EXPECT_EQ(w.Controls().Title(), kToolTitle);
  EXPECT_EQ(w.Page(), gui::kPage1);
  EXPECT_TRUE(w.ConnectPage().IsVisible());
  EXPECT_FALSE(w.SelectPage().IsVisible());
  EXPECT_FALSE(w.DownloadPage().IsVisible());
  // On the first page only Back is disabled.
  EXPECT_FALSE(h_.Frame().IsEnabled(kIdBack));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdCancel));
  EXPECT_EQ(h_.Frame().Text(kIdBack), "رجوع");
  EXPECT_EQ(h_.Frame().Text(kIdNext), "التالى");
  EXPECT_EQ(h_.Frame().Text(kIdCancel), "الغاء");
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "");
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus2), "");
  EXPECT_EQ(h_.Page1().Text(kIdBaudCombo), "115200");
  EXPECT_EQ(h_.Page1().Text(kIdParityCombo), "Even");
  // Port() yields the driver values behind the combos (115200 and the even-parity code), not their
  // text.
  const PortSettings port = w.ConnectPage().Port();
  EXPECT_EQ(port.baudRate, 115200);
  EXPECT_EQ(port.parity, kParityEven);
  // The backup dialog lies hidden over page 1.
  EXPECT_FALSE(w.ConnectPage().Backup().IsVisible());
  EXPECT_TRUE(h_.answers.boxes.empty());
}

// Return and Enter are each sent to the dialog, the port combo and the Next button.
TEST_F(FreshWizard, EnterNeitherClosesNorMoves) {
  gui::CTorvelDlg& w = h_.Wizard();
  for (QWidget* target : {w.Controls().Native().Widget(), h_.Page1().Native().Control(kIdPortCombo), h_.Frame().Native().Control(kIdNext)}) {
    QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClick(target, Qt::Key_Enter);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.Controls().IsVisible());
  // A result of 0 shows the dialog was not accepted; the empty status line below shows that Next's
  // connect never started.
  EXPECT_EQ(qobject_cast<QDialog*>(w.Controls().Native().Widget())->result(), 0);
  EXPECT_EQ(w.Page(), gui::kPage1);
  EXPECT_EQ(h_.Page1().Text(kIdConnectStatus1), "");  // Next did not run
}

TEST_F(FreshWizard, AboutItemBelowASeparatorOpensTheAboutBox) {
  // Four entries, where the null entry at index 1 is the separator and index 2 is the about item.
  const QList<QAction*> actions = h_.Frame().Native().ContextActions();
  ASSERT_EQ(actions.size(), 4);  // then the Language submenu
  ASSERT_NE(actions[3], nullptr);
  EXPECT_EQ(actions[3]->text(), "Language");
  EXPECT_EQ(actions[1], nullptr);  // the separator
  ASSERT_NE(actions[2], nullptr);
  EXPECT_EQ(actions[2]->text(), "关于 Torvel(&A)...");
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));

  QString caption;
  QString okText;
  QString versionLine;
  std::vector<QString> lines;
  // The about box is modal, so trigger() does not return until it closes. The zero-delay timer
  // fires inside that modal loop, reads the box's texts and clicks its OK button, which ends the
  // loop.
  QTimer::singleShot(0, [&] {
    auto* about = gui::DialogOf(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    caption = QString::fromStdString(about->Title());
    okText = QString::fromStdString(about->Text(1));
    versionLine = QString::fromStdString(about->Text(kIdAboutVersion));
    about->Native().Button(kIdOk)->click();  // "حسنا" closes it
  });
  actions[2]->trigger();
  EXPECT_EQ(caption, "عن البرنامج");
  EXPECT_EQ(okText, "حسنا");
  EXPECT_EQ(versionLine.toStdString(), std::string("Torvel ") + kVersion);
  // No modal widget remains after trigger() returns, and the wizard is still shown.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(h_.Wizard().Controls().IsVisible());
}

TEST_F(FreshWizard, RateAndParityListsStoreTheDriverValues) {
  auto* baud = h_.Page1().Native().As<QComboBox>(kIdBaudCombo);
  auto* parity = h_.Page1().Native().As<QComboBox>(kIdParityCombo);
  // Each of the 13 items is chosen by keyboard and checked against kBaudRates at the same index,
  // so the list order must match that table.
  ASSERT_EQ(baud->count(), 13);
  for (int i = 0; i < baud->count(); ++i) {
    h_.Choose(h_.Page1(), kIdBaudCombo, i);
    EXPECT_EQ(h_.Wizard().ConnectPage().Port().baudRate, kBaudRates[static_cast<size_t>(i)]);
    EXPECT_EQ(baud->currentText().toInt(), kBaudRates[static_cast<size_t>(i)]);
  }
  const std::pair<const char*, int> parities[] = {
      {"None", kParityNone}, {"Even", kParityEven}, {"Odd", kParityOdd}, {"Mark", kParityMark}, {"Space", kParitySpace}};
  for (const auto& [name, code] : parities) {
    // Parities are located by their text, so this check holds whatever the list order.
    h_.Choose(h_.Page1(), kIdParityCombo, parity->findText(name));
    EXPECT_EQ(h_.Wizard().ConnectPage().Port().parity, code) << name;
  }
}

TEST_F(FreshWizard, PortIsTheTypedOrChosenDevice) {
  // Spaces around a typed device are trimmed away.
  h_.Page1().SetText(kIdPortCombo, "  /dev/pts/42 ");
  EXPECT_EQ(h_.Wizard().ConnectPage().Port().device, "/dev/pts/42");
}

// The port box lists what the port listing finds (here a bench recorded in a fake sysfs), each item the
// device followed by its description; a chosen item opens its device, and a typed name is still taken as typed.
TEST(PortBox, ListsThePortsFoundAndOpensTheChosenDevice) {
  // The fake sysfs is created before the wizard, so the port list the wizard fills comes from
  // these three recorded trees.
  test::FakeSysfs sysfs({test::BuiltInTree(), test::FtdiTree(), test::Ch340Tree()});
  WizardHarness h;
  ASSERT_TRUE(h.Ok());
  h.WriteSettings();
  ASSERT_TRUE(h.OpenWizard()) << h.Error();
  gui::DialogControls& page = h.Page1();
  std::vector<std::string> items;
  for (int i = 0; i < page.ItemCount(kIdPortCombo); ++i) items.push_back(page.ItemText(kIdPortCombo, i));
  EXPECT_EQ(items, (std::vector<std::string>{"/dev/ttyS0  built-in serial port",
                                             "/dev/ttyUSB0  FTDI FT232R USB UART, serial A10K3LZQ",
                                             "/dev/ttyUSB1  USB Serial"}));
  // With no receiver typed in, the first listed port is the default device.
  EXPECT_EQ(h.Wizard().ConnectPage().Port().device, "/dev/ttyS0");

  // The box shows the whole item text, but Port() gives only its device part and the item's index.
  h.Choose(page, kIdPortCombo, 1);
  EXPECT_EQ(page.Text(kIdPortCombo), items[1]);
  EXPECT_EQ(h.Wizard().ConnectPage().Port().device, "/dev/ttyUSB0");
  EXPECT_EQ(h.Wizard().ConnectPage().Port().portIndex, 1);

  // A path that is not in the list is still taken exactly as typed.
  const std::string stable = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
  page.SetText(kIdPortCombo, stable);
  EXPECT_EQ(h.Wizard().ConnectPage().Port().device, stable);
}

TEST_F(FreshWizard, CancelledSaveDialogChangesNothing) {
  // With no answer queued the save dialog returns empty, yet one filter was recorded; the backup
  // dialog stays closed and page 1 is unchanged.
  h_.Click(h_.Page1(), kIdSaveCopy);  // no answer queued: cancelled
  ASSERT_EQ(h_.answers.filters.size(), 1u);
  EXPECT_EQ(h_.answers.filters[0], "binary File(*.bin)");
  EXPECT_FALSE(h_.Wizard().ConnectPage().Backup().IsVisible());
  EXPECT_TRUE(h_.Page1().IsShown(kIdSaveCopy));
  EXPECT_TRUE(h_.Frame().IsEnabled(kIdNext));
}

// Copies the name up to the size of the fixed name field, without a terminating zero, so a longer
// name is cut.
ChunkInfo Row(uint32_t id, const char* name) {
  ChunkInfo row;
  row.id = id;
  std::copy_n(name, std::min<size_t>(std::strlen(name), row.name.size()), row.name.begin());
  return row;
}

// Page 2 filled straight from a table: masked chunks left out, each item carrying its receiver row, the
// include-boot box as the settings allow, and an empty table leaving the old items without their rows.
TEST(ChunkPage, FillFollowsMasksAndSettings) {
  WizardHarness h;
  ASSERT_TRUE(h.Ok());
  // [Include_Boot]:0 hides the include-boot box.
  h.WriteSettings("[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:0\r\n[Zip]:1\r\n[Chunk_Masked]:E3000010,\r\n");
  ASSERT_TRUE(h.OpenWizard()) << h.Error();
  gui::CDlgSelect& page = h.Wizard().SelectPage();
  // The page's sunken client edge; the other pages have none.
  auto* edge = page.Controls().Native().Widget()->findChild<QFrame*>("clientEdge");
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(h.Wizard().ConnectPage().Controls().Native().Widget()->findChild<QFrame*>("clientEdge", Qt::FindDirectChildrenOnly), nullptr);

  // Ticked before the fill, so the unticked box afterwards proves that the fill clears it.
  h.Page2().SetChecked(kIdIncludeBoot, true);
  const std::vector<ChunkInfo> rows = {Row(0xE3000010, "BOOT"), Row(0x03FC0100, "MAIN"), Row(0x04FB0100, "DB")};
  // Row 0 has the masked id E3000010 from the settings, so two items remain. Each item's UserRole
  // data is its row in the table (1 and 2), not its list position, and Selection() keeps one entry
  // per table row, 3 here.
  ASSERT_TRUE(page.FillChunkList(rows, 3));
  QTreeWidget* list = page.Controls().Native().As<QTreeWidget>(kIdChunkList);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "MAIN");
  EXPECT_EQ(list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(list->topLevelItem(1)->text(0), "DB");
  EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2);
  EXPECT_FALSE(h.Page2().IsShown(kIdIncludeBoot));
  EXPECT_FALSE(h.Page2().IsChecked(kIdIncludeBoot));
  ASSERT_EQ(page.Selection().size(), 3u);

  // A count of 0 returns false and empties Selection() while the old items stay. Menu commands on
  // an item whose row is gone then change nothing and ask for no file.
  EXPECT_FALSE(page.FillChunkList(rows, 0));
  EXPECT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(page.Selection().empty());
  list->setCurrentItem(list->topLevelItem(0));
  page.OnMenuCommand(kIdCancelSelect);  // its row is gone: nothing happens
  page.OnMenuCommand(kIdOpenFile);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "MAIN");
  EXPECT_TRUE(h.answers.filters.empty());  // no file was asked for
}

TEST(SaveCopyName, BinRule) {
  // .bin in any letter case is kept, and any other name gains .bin; a name that is just ".bin"
  // still gets a second one.
  const std::pair<const char*, const char*> cases[] = {
      {"backup", "backup.bin"},           {"backup.bin", "backup.bin"},   {"BACKUP.BIN", "BACKUP.BIN"},
      {"/x/copy.dat", "/x/copy.dat.bin"}, {"/x/copy.Bin", "/x/copy.Bin"}, {"a", "a.bin"},
      {"abcd", "abcd.bin"},               {".bin", ".bin.bin"},           {"x.bin", "x.bin"}};
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(gui::WithBinExtension(chosen), saved) << chosen;
}

TEST(FileFilters, NameTheirPatternsOnceInTheDialogSyntax) {
  // Patterns come out separated by spaces, "*.*" becomes "*", and a description without a
  // parenthesised list of its own gets the pair's patterns appended. Several filters are joined by
  // ";;", and an empty pair is dropped.
  EXPECT_EQ(gui::FileDialogFilter("binary File(*.bin) |*.bin|"), "binary File(*.bin)");
  EXPECT_EQ(gui::FileDialogFilter("bin File(*.abs; *.bin) |*.abs; *.bin|"), "bin File(*.abs *.bin)");
  // "*.*" is every file, also those without a dot in the name.
  EXPECT_EQ(gui::FileDialogFilter("All File(*.*) |*.*|"), "All File(*)");
  // A description without patterns of its own gets them; several filters, an empty pair left out.
  EXPECT_EQ(gui::FileDialogFilter("Images |*.bin;*.abs|| |Any |*|"), "Images(*.bin *.abs);;Any(*)");
}

TEST(FileFilters, ParseIntoDescriptionsAndPatterns) {
  // The descriptions are trimmed and the patterns split on ';' with their spaces removed;
  // DescriptionLabel drops a trailing parenthesised pattern list.
  const std::vector<gui::FileFilter> filters = gui::ParseFileFilters("bin File(*.abs; *.bin) |*.abs; *.bin|All |*.*|");
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "bin File(*.abs; *.bin)");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.abs", "*.bin"}));
  EXPECT_EQ(filters[1].description, "All");
  EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));
  EXPECT_EQ(gui::DescriptionLabel("binary File(*.bin)"), "binary File");
  EXPECT_EQ(gui::DescriptionLabel("Images"), "Images");
}

}  // namespace
}  // namespace torvel
