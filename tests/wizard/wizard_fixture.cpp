/*
 * Implements the test harness. ScriptedAnswers registers itself as the wizard's answer source for
 * as long as it lives: it hands out queued file-dialog answers in order and records every message
 * box and filter. WizardHarness moves the process into a fresh temporary folder, owns the
 * simulator and the wizard, and restores the old working directory when destroyed. Tests start the
 * receiver before opening the wizard so that its device path is typed into the port box. They then
 * click through the pages and pump Qt events with WaitUntil until a worker's report shows in the
 * frame's buttons.
 */
#include "wizard_fixture.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "kit/qt/file_dialog_filter.h"
#include "kit/dialog_ids.h"
#include "pages/dlg_connect.h"
#include "pages/dlg_download.h"
#include "pages/dlg_select.h"
#include "pages/backup_dlg.h"

namespace torvel::test {

// Hands this object to gui::SetAnswers for its whole lifetime; the destructor passes nullptr so
// that nothing is left pointing at a destroyed instance.
ScriptedAnswers::ScriptedAnswers() { gui::SetAnswers(this); }
ScriptedAnswers::~ScriptedAnswers() { gui::SetAnswers(nullptr); }

// The box is recorded before onMessage runs, so the hook already sees it in boxes. The hook may
// also click buttons while the box counts as open, which is how the cancel-while-waiting test
// releases a worker.
void ScriptedAnswers::ShowMessage(const gui::DialogControls* owner, const std::string& caption,
                                  const std::string& text, Icon icon) {
  boxes.push_back({QString::fromStdString(caption), QString::fromStdString(text), icon, owner});
  if (onMessage) onMessage(boxes.back());
}

// The filter is recorded, converted to the Qt dialog's syntax, even when no answer is queued. An
// empty queue returns an empty string, which counts as a cancelled dialog.
std::string ScriptedAnswers::OpenFileName(const gui::DialogControls* /*owner*/, const std::string& filters_) {
  filters.push_back(gui::FileDialogFilter(QString::fromStdString(filters_)));
  if (openFiles.empty()) return std::string();
  const QString answer = openFiles.front();
  openFiles.pop_front();
  return answer.toStdString();
}

// Works like OpenFileName but draws from saveFiles. The two queues are separate, so a save dialog
// never consumes an answer meant for an open dialog.
std::string ScriptedAnswers::SaveFileName(const gui::DialogControls* /*owner*/, const std::string& filters_) {
  filters.push_back(gui::FileDialogFilter(QString::fromStdString(filters_)));
  if (saveFiles.empty()) return std::string();
  const QString answer = saveFiles.front();
  saveFiles.pop_front();
  return answer.toStdString();
}

std::vector<QString> ScriptedAnswers::texts() const {
  std::vector<QString> all;
  for (const Box& b : boxes) all.push_back(b.text);
  return all;
}

// The wizard reads setting.txt from the current directory, so the process moves into a fresh
// mkdtemp folder. folder_ stays empty if either mkdtemp or chdir fails, and Ok() reports that.
WizardHarness::WizardHarness() {
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof cwd) != nullptr) oldCwd_ = cwd;
  std::string pattern = (std::filesystem::temp_directory_path() / "torvel-wizard-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so pattern holds the real folder name afterwards.
  if (::mkdtemp(pattern.data()) != nullptr && ::chdir(pattern.c_str()) == 0) folder_ = pattern;
}

// The order matters. The wizard goes before the simulator, so no worker is left using the
// pseudo-terminal. The directory is left before the folder is removed. A failed return to the old
// directory aborts the whole process instead of running later tests in a deleted folder.
WizardHarness::~WizardHarness() {
  CloseWizard();
  sim_.reset();
  if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) std::abort();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// Truncates any file already at that name.
void WizardHarness::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WizardHarness::WriteSettings(const std::string& text) const {
  WriteFile("setting.txt", std::vector<uint8_t>(text.begin(), text.end()));
}

// Replaces any earlier simulator; when Start fails, it leaves the reason in error_.
bool WizardHarness::StartReceiver(sim::Options options) {
  sim_ = std::make_unique<sim::Simulator>(std::move(options));
  if (!sim_->Start(&error_)) return false;
  return true;
}

bool WizardHarness::OpenWizard() {
  wizard_ = std::make_unique<gui::CTorvelDlg>();
  if (!wizard_->Create()) {
    error_ = "the wizard refused to start";
    return false;
  }
  Frame().Show(true);
  if (sim_) Page1().SetText(kIdPortCombo, sim_->DevicePath());
  return true;
}

void WizardHarness::CloseWizard() { wizard_.reset(); }

gui::DialogControls& WizardHarness::Frame() { return wizard_->Controls(); }
gui::DialogControls& WizardHarness::Page1() { return wizard_->ConnectPage().Controls(); }
gui::DialogControls& WizardHarness::Page2() { return wizard_->SelectPage().Controls(); }
gui::DialogControls& WizardHarness::Page3() { return wizard_->DownloadPage().Controls(); }
gui::DialogControls& WizardHarness::BackupDialog() { return wizard_->ConnectPage().Backup().Controls(); }

// Alternates Qt event processing (at most 20 ms per pass) with a 1 ms sleep, so that reports
// posted to this thread get delivered. The deadline is checked only while done() is false, so a
// condition that turns true on the last pass still counts as success.
bool WizardHarness::WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Home and then index Down presses select the item as a keyboard user would, so the combo's own
// change handling runs; index 2, for example, is Home, Down, Down.
void WizardHarness::Choose(gui::DialogControls& dialog, int id, int index) {
  QWidget* combo = dialog.Native().Control(id);
  QTest::keyClick(combo, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
}

// Does nothing for a missing, hidden or disabled button, which lets tests assert that a click had
// no effect.
void WizardHarness::Click(gui::DialogControls& dialog, int id) {
  QAbstractButton* button = dialog.Native().Button(id);
  if (button != nullptr && button->isVisibleTo(dialog.Native().Widget()) && button->isEnabled()) button->click();
}

// The wait's own result is ignored; success is judged only by whether page 2 is showing.
bool WizardHarness::Connect() {
  Click(Frame(), kIdNext);
  // The report re-enables Next either way.
  WaitUntil([&] { return Frame().IsEnabled(kIdNext) && !wizard_->Workers().Busy(); });
  return wizard_->Page() == gui::kPage2;
}

bool WizardHarness::Download() {
  Click(Frame(), kIdNext);
  return WaitUntil([&] { return Frame().IsEnabled(kIdBack) && !wizard_->Workers().Busy(); });
}

// The target is queued before the click so that the save dialog the click opens receives it.
bool WizardHarness::Backup(const std::string& target) {
  answers.saveFiles.push_back(QString::fromStdString(target));
  Click(Page1(), kIdSaveCopy);
  return WaitUntil([&] { return !wizard_->ConnectPage().Backup().Running() && !wizard_->Workers().Busy(); });
}

// Returns an empty vector when the file cannot be opened.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace torvel::test
