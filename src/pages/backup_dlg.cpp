#include "pages/backup_dlg.h"

#include "kit/worker_chain.h"
#include "kit/dialog_ids.h"
#include "link/time_source.h"
#include "pages/dlg_connect.h"

namespace torvel::gui {

namespace {
constexpr int kStartPauseMs = 300;    // lets the dialog appear before the port is opened
constexpr int kFailurePauseMs = 500;  // after a failure, before the worker ends

// Closes the port once nothing else can touch it: queued behind the worker it follows.
void CloseLink(CSerialLink& link) {
  link.Close();
  link.ClearStop();
}
}  // namespace

CBackupDlg::CBackupDlg(DialogControls& pageControls, CDlgConnect& page, DialogControls& wizardFrame,
                       Session& session, WorkerChain& workers)
    : m_controls(kDialogBackup, &pageControls, DialogControls::Role::Panel),
      m_page(page),
      m_wizardFrame(wizardFrame),
      m_session(session),
      m_workers(workers) {
  m_controls.Show(false);
  m_controls.OnCommand(kIdFinish, [this] { OnFinish(); });
  m_controls.OnCommand(kIdCancel, [this] { OnCancel(); });
}

CBackupDlg::~CBackupDlg() { Shutdown(); }

void CBackupDlg::StartBackup(const std::string& fileName, const PortSettings& port) {
  m_controls.SetVisible(kIdCancel, true);
  m_controls.SetText(kIdBackupStatus, std::string());
  for (int id : {kIdFinish, kIdOpenPortLabel, kIdOpenPortDone, kIdTestPortLabel, kIdTestPortDone, kIdLoadLabel,
                 kIdLoadDone, kIdDumpProgress, kIdDumpPercent, kIdSaveLabel, kIdSaveDone})
    m_controls.SetVisible(id, false);
  m_controls.Show(true);
  m_controls.Raise();
  m_wizardFrame.SetEnabled(kIdNext, false);

  auto run = std::make_shared<Run>();
  run->backup.fileName = fileName;
  run->gate = GuiCallGate::Create();
  run->surface = std::make_unique<WindowFrontend>(
      run->gate, std::vector<DialogControls*>{&m_controls, &m_page.Controls(), &m_wizardFrame},
      &m_wizardFrame, &m_controls);
  run->ui = std::make_unique<WizardFrontend>(*run->surface, kIdBackupStatus);
  m_run = run;
  // No worker runs now (the button that starts a backup is disabled while one does): the session is ours.
  m_session.port = port;
  Session* session = &m_session;
  m_workers.Start([run, session] { BackupWorker(*run, *session); });
}

void CBackupDlg::BackupWorker(Run& run, Session& session) {
  SleepMs(kStartPauseMs);
  const Outcome outcome = DoBackup(run.backup, session, *run.ui);
  if (outcome == Outcome::Done) {
    FinishBackup(session, *run.ui);
    run.surface->SetVisible(kIdCancel, false);
    run.surface->SetVisible(kIdFinish, true);
  } else {
    run.failed = outcome != Outcome::Stopped;
    SleepMs(kFailurePauseMs);
  }
  run.ended = true;
}

void CBackupDlg::OnFinish() {
  m_controls.Show(false);
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) m_page.Controls().SetVisible(id, true);
  m_page.Controls().SetText(kIdConnectStatus1, std::string());
  // Why a backup failed (the device gone, the receiver silent) stays on page 1, where the user tries again.
  const bool failed = m_run && m_run->ended && m_run->failed;
  m_page.Controls().SetText(kIdConnectStatus2, failed ? m_controls.Text(kIdBackupStatus) : std::string());
  m_wizardFrame.SetEnabled(kIdNext, true);
}

void CBackupDlg::OnCancel() {
  if (m_run && !m_run->ended) {
    // The worker may be waiting for this thread right now: release it, and let it take no further step.
    m_run->gate->Close();
    m_session.link.RequestStop();
  }
  m_workers.Start([link = &m_session.link] { CloseLink(*link); });
  OnFinish();
}

std::string CBackupDlg::FileName() const {
  // Read only after the run has ended: the worker writes it.
  return m_run && m_run->ended ? m_run->backup.fileName : std::string();
}

bool CBackupDlg::Running() const { return m_run && !m_run->ended; }

void CBackupDlg::Shutdown() {
  if (m_run) m_run->gate->Close();
}

}  // namespace torvel::gui
