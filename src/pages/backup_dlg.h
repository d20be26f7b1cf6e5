#pragma once
// The backup dialog (dialog 137): lies over page 1 while a copy of the receiver's flash is saved, and ticks
// off each step of the backup as it ends.
//
// Each start gets its own run: the backup's state, its own gate into the windows and its own Frontend. Cancel
// closes the run's gate and asks the link to stop, then gives page 1 back at once; the port is closed by a
// job that runs after the worker has ended, so nothing ever waits for a worker on the window thread.
#include <atomic>
#include <memory>
#include <string>

#include "kit/dialog_controls.h"
#include "kit/gui_call_gate.h"
#include "kit/window_frontend.h"
#include "pages/wizard_frontend.h"
#include "workflow/roads.h"

namespace torvel::gui {

class CDlgConnect;
class WorkerChain;

class CBackupDlg {
 public:
  CBackupDlg(DialogControls& pageControls, CDlgConnect& page, DialogControls& wizardFrame, Session& session,
             WorkerChain& workers);
  ~CBackupDlg();
  CBackupDlg(const CBackupDlg&) = delete;
  CBackupDlg& operator=(const CBackupDlg&) = delete;

  DialogControls& Controls() { return m_controls; }
  bool IsVisible() const { return m_controls.IsVisible(); }

  // Shows the dialog, disables the wizard's Next and starts the worker; returns at once.
  void StartBackup(const std::string& fileName, const PortSettings& port);
  void OnFinish();
  void OnCancel();

  // The latest run's target as the backup left it (cleared when the file could not be opened).
  std::string FileName() const;
  bool Running() const;  // the latest run's worker has not ended

  // The wizard is going away: no run may reach the windows any more.
  void Shutdown();

 private:
  struct Run {
    BackupSession backup;
    std::shared_ptr<GuiCallGate> gate;
    std::unique_ptr<WindowFrontend> surface;
    std::unique_ptr<WizardFrontend> ui;
    std::atomic<bool> ended{false};
    std::atomic<bool> failed{false};  // ended by a failure: page 1 keeps its status line (device gone, silence)
  };
  static void BackupWorker(Run& run, Session& session);

  DialogControls m_controls;
  CDlgConnect& m_page;
  DialogControls& m_wizardFrame;
  Session& m_session;
  WorkerChain& m_workers;
  std::shared_ptr<Run> m_run;  // the latest start's run
};

}  // namespace torvel::gui
