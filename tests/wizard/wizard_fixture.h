#pragma once
// Drives the real wizard: a scratch folder as the current directory (for "setting.txt"), a virtual receiver
// on a pseudo-terminal, message boxes and file dialogs answered here, and the user-interface thread kept
// running while the workers talk to the receiver.
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/torvel_dlg.h"
#include "kit/dialog_controls.h"
#include "kit/qt/qt_dialog.h"
#include "kit/user_answers.h"
#include "pages/dlg_connect.h"
#include "pages/dlg_download.h"
#include "pages/dlg_select.h"
#include "pages/backup_dlg.h"
#include "sim/simulator.h"

namespace torvel::test {

// Transfer format 2, the include-boot box offered, the boot loader masked off the list.
constexpr char kDefaultSettings[] =
    "[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:1\r\n[Zip]:1\r\n[Chunk_Masked]:E3000010,\r\n";

struct Box {
  QString caption;
  QString text;
  Icon icon = Icon::None;
  const gui::DialogControls* owner = nullptr;
};

// Answers in place of the user; every question is recorded. Runs on the user-interface thread, as the real
// dialogs do, while a worker that asked waits.
class ScriptedAnswers : public gui::UserAnswers {
 public:
  ScriptedAnswers();
  ~ScriptedAnswers() override;

  void ShowMessage(const gui::DialogControls* owner, const std::string& caption, const std::string& text,
                   Icon icon) override;
  std::string OpenFileName(const gui::DialogControls* owner, const std::string& filters) override;
  std::string SaveFileName(const gui::DialogControls* owner, const std::string& filters) override;

  std::vector<Box> boxes;
  std::vector<QString> texts() const;
  std::deque<QString> openFiles;  // answers, in turn; none left: cancelled
  std::deque<QString> saveFiles;
  std::vector<QString> filters;   // every file dialog's filter, in the Qt dialog's syntax
  std::function<void(const Box&)> onMessage;  // runs while the box "is open"
};

class WizardHarness {
 public:
  WizardHarness();
  ~WizardHarness();
  WizardHarness(const WizardHarness&) = delete;
  WizardHarness& operator=(const WizardHarness&) = delete;

  bool Ok() const { return !folder_.empty(); }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;
  void WriteSettings(const std::string& text = kDefaultSettings) const;

  // A receiver holding options.flash. False with the reason in Error().
  bool StartReceiver(sim::Options options);
  sim::Simulator& Receiver() { return *sim_; }
  // Creates and shows the wizard with the receiver's device typed into the port box.
  bool OpenWizard();
  gui::CTorvelDlg& Wizard() { return *wizard_; }
  void CloseWizard();
  const std::string& Error() const { return error_; }

  gui::DialogControls& Frame();
  gui::DialogControls& Page1();
  gui::DialogControls& Page2();
  gui::DialogControls& Page3();
  gui::DialogControls& BackupDialog();

  // Runs the user-interface thread until done() holds; false after ms milliseconds.
  static bool WaitUntil(const std::function<bool()>& done, int ms = 120000);
  // A user's click: nothing happens on a hidden or disabled button.
  static void Click(gui::DialogControls& dialog, int id);
  // A user's choice of item `index` from a list combo, by its keys (Home, then Down).
  static void Choose(gui::DialogControls& dialog, int id, int index);
  // Next on page 1 and the connect's report. True when page 2 came.
  bool Connect();
  // Next on page 2 and the download's report; true when it reported (well or not).
  bool Download();
  // The save-a-copy button with target answered; true when the backup has ended (well or not).
  bool Backup(const std::string& target);

  ScriptedAnswers answers;

 private:
  std::string folder_;
  std::string oldCwd_;
  std::string error_;
  std::unique_ptr<sim::Simulator> sim_;
  std::unique_ptr<gui::CTorvelDlg> wizard_;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path);

}  // namespace torvel::test
