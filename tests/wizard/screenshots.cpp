// Pictures of the wizard for a person to look at: every page and the backup dialog in its states, driven
// against virtual receivers as a user would click through them, in the seed's texts (OUTPUT_FOLDER) and in
// English (OUTPUT_FOLDER/en). scripts/screenshots.sh runs it under Xvfb.
//   torvel_wizard_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "app/about_dlg.h"
#include "kit/dialog_ids.h"
#include "kit/language.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "wizard_fixture.h"

namespace {

using torvel::test::WizardHarness;
namespace gui = torvel::gui;
namespace sim = torvel::sim;

constexpr uint32_t kMainSlot = 0x8000;

class Shots {
 public:
  explicit Shots(QString folder) : folder_(std::move(folder)) {}

  void Take(QWidget* window, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = QDir(folder_).filePath(name + ".png");
    if (window->grab().save(path)) {
      std::printf("%s\n", qPrintable(path));
    } else {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ok_ = false;
    }
  }
  bool Ok() const { return ok_; }

 private:
  QString folder_;
  bool ok_ = true;
};

bool Check(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "screenshots: %s\n", what);
  return ok;
}

std::unique_ptr<sim::Simulator> Receiver(sim::Options options) {
  options.flash = sim::SampleImage(kMainSlot, 1);
  auto receiver = std::make_unique<sim::Simulator>(std::move(options));
  std::string error;
  if (!receiver->Start(&error)) {
    std::fprintf(stderr, "screenshots: receiver: %s\n", error.c_str());
    return nullptr;
  }
  return receiver;
}

int Run(const QString& folder) {
  QDir().mkpath(folder);
  Shots shots(folder);
  WizardHarness h;
  h.WriteSettings();
  h.WriteFile("new.bin", sim::SampleImage(kMainSlot, 2));
  const QString newImage = QString::fromStdString(h.Path("new.bin"));

  sim::Options paced;
  paced.paceBaud = 115200;  // slow enough to catch the bars half way
  sim::Options silent;
  silent.faults.silent = true;
  auto slow = Receiver(paced);
  auto mute = Receiver(silent);
  if (!slow || !mute || !Check(h.StartReceiver([] {
        sim::Options fast;
        fast.flash = sim::SampleImage(kMainSlot, 1);
        return fast;
      }()), "fast receiver") || !Check(h.OpenWizard(), "wizard"))
    return 1;
  gui::CTorvelDlg& w = h.Wizard();
  auto usePort = [&](const std::string& device) { h.Page1().SetText(torvel::kIdPortCombo, device); };
  torvel::SetTimeSpeedup(4);

  shots.Take(gui::WidgetOf(&w.Controls()), "01-port-page");

  if (!Check(h.Connect(), "connect")) return 1;
  h.answers.openFiles.push_back(newImage);
  h.Click(h.Page2(), torvel::kIdImageButton);
  shots.Take(gui::WidgetOf(&w.Controls()), "02-chunk-page-whole-image");

  h.Click(h.Page2(), torvel::kIdUpdateAll);
  QTreeWidget* list = w.SelectPage().Controls().Native().As<QTreeWidget>(torvel::kIdChunkList);
  list->setCurrentItem(list->topLevelItem(0));
  h.answers.openFiles.push_back(newImage);
  w.SelectPage().OnMenuCommand(torvel::kIdOpenFile);
  list->setCurrentItem(list->topLevelItem(1));
  shots.Take(gui::WidgetOf(&w.Controls()), "03-chunk-page-chosen-chunks");
  h.Click(h.Page2(), torvel::kIdUpdateAll);

  // A download from the slow receiver, half way and done.
  h.Click(h.Frame(), torvel::kIdBack);
  usePort(slow->DevicePath());
  if (!Check(h.Connect(), "connect to the slow receiver")) return 1;
  h.Click(h.Frame(), torvel::kIdNext);
  if (!Check(h.WaitUntil([&] { return h.Page3().Progress(torvel::kIdRamProgress) >= 40; }), "download progress"))
    return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "04-download-running");
  if (!Check(h.WaitUntil([&] { return h.Frame().IsEnabled(torvel::kIdBack) && !w.Workers().Busy(); }), "download"))
    return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "05-download-done");
  h.Click(h.Frame(), torvel::kIdBack);

  // The backup: half way on the slow receiver, then Cancel; done on the fast one; failed on the silent one.
  h.answers.saveFiles.push_back(QString::fromStdString(h.Path("copy1")));
  h.Click(h.Page1(), torvel::kIdSaveCopy);
  if (!Check(h.WaitUntil([&] { return h.BackupDialog().Progress(torvel::kIdDumpProgress) >= 3; }), "dump progress"))
    return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "06-backup-running");
  h.Click(h.BackupDialog(), torvel::kIdCancel);
  shots.Take(gui::WidgetOf(&w.Controls()), "07-port-page-after-cancel");

  usePort(h.Receiver().DevicePath());
  if (!Check(h.Backup(h.Path("copy2")), "backup")) return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "08-backup-done");
  h.Click(h.BackupDialog(), torvel::kIdFinish);

  usePort(mute->DevicePath());
  torvel::SetTimeSpeedup(40);  // 21 unanswered probes
  if (!Check(h.Backup(h.Path("copy3")), "failed backup")) return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "09-backup-failed");
  h.Click(h.BackupDialog(), torvel::kIdCancel);

  h.Connect();
  shots.Take(gui::WidgetOf(&w.Controls()), "10-port-page-connect-failed");
  torvel::SetTimeSpeedup(1);

  QTimer::singleShot(200, [&] {
    if (auto* about = gui::DialogOf(QApplication::activeModalWidget())) {
      shots.Take(gui::WidgetOf(about), "11-about");
      about->EndModal(1);
    }
  });
  w.ShowAbout();

  // The context menu with the about item, as a right click opens it.
  QTimer::singleShot(200, [&] {
    if (QWidget* menu = QApplication::activePopupWidget()) {
      shots.Take(menu, "12-context-menu");
      menu->close();
    }
  });
  QWidget* window = gui::WidgetOf(&w.Controls());
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(300, 400), window->mapToGlobal(QPoint(300, 400)));
  QApplication::sendEvent(window, &rightClick);

  // A real message box: the application's own, from Next with nothing chosen on page 2.
  usePort(h.Receiver().DevicePath());
  torvel::SetTimeSpeedup(4);
  // The connect's own boxes, if any, are answered here: only the one in the picture is real.
  if (!Check(h.Connect(), "connect for the message box")) return 1;
  gui::SetAnswers(nullptr);
  h.Page2().SetText(torvel::kIdImagePath, std::string());
  QTimer::singleShot(200, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shots.Take(box, "13-message-box");
      box->accept();
    }
  });
  h.Click(h.Frame(), torvel::kIdNext);
  gui::SetAnswers(&h.answers);

  // Page 2's checks on the slow receiver: the boxes ticked, then page 3 in each check's phase and at the end.
  h.Click(h.Frame(), torvel::kIdBack);
  usePort(slow->DevicePath());
  if (!Check(h.Connect(), "connect for the checks")) return 1;
  h.answers.openFiles.push_back(newImage);
  h.Click(h.Page2(), torvel::kIdImageButton);
  for (int id : {torvel::kIdSaveCopyFirst, torvel::kIdVerifyAfter, torvel::kIdChangedOnly}) h.Click(h.Page2(), id);
  shots.Take(gui::WidgetOf(&w.Controls()), "14-chunk-page-checks");
  h.answers.saveFiles.push_back(QString::fromStdString(h.Path("before-update")));
  h.Click(h.Frame(), torvel::kIdNext);
  const auto inPhase = [&](int phaseString) {
    return h.Page3().Text(torvel::kIdDownloadStatus1) == gui::String(phaseString) &&
           h.Page3().Progress(torvel::kIdRamProgress) >= 30;
  };
  if (!Check(h.WaitUntil([&] { return inPhase(torvel::kIdsSavingCopyPhase); }), "the copy's progress")) return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "15-download-saving-copy");
  if (!Check(h.WaitUntil([&] { return inPhase(torvel::kIdsReadingBackPhase); }), "the read-back's progress"))
    return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "16-download-reading-back");
  if (!Check(h.WaitUntil([&] { return h.Frame().IsEnabled(torvel::kIdBack) && !w.Workers().Busy(); }),
             "the checked download"))
    return 1;
  shots.Take(gui::WidgetOf(&w.Controls()), "17-download-verified");
  return shots.Ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: torvel_wizard_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  gui::SetLanguage(gui::Language::Seed);
  const int seed = Run(folder);
  gui::SetLanguage(gui::Language::English);
  const int english = Run(QDir(folder).filePath("en"));
  return seed != 0 ? seed : english;
}
