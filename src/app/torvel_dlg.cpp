#include "app/torvel_dlg.h"

#include "app/about_dlg.h"
#include "kit/dialog_ids.h"
#include "image/settings.h"
#include "link/serial_link.h"
#include "pages/dlg_connect.h"
#include "pages/dlg_download.h"
#include "pages/dlg_select.h"
#include "protocol/handshake.h"
#include "protocol/version_query.h"

namespace torvel::gui {

namespace {
constexpr char kSettingsFile[] = "setting.txt";

Language LanguageOf(int command) { return command == kIdmLanguageEnglish ? Language::English : Language::Seed; }
int CommandOf(Language language) { return language == Language::English ? kIdmLanguageEnglish : kIdmLanguageSeed; }
}  // namespace

CTorvelDlg::CTorvelDlg()
    : m_controls(kDialogWizard, nullptr, DialogControls::Role::Window), m_gate(GuiCallGate::Create()) {
  m_controls.OnCommand(kIdCancel, [this] { m_controls.EndModal(kIdCancel); });
  m_controls.OnCommand(kIdBack, [this] { OnBack(); });
  m_controls.OnCommand(kIdNext, [this] { OnNext(); });
}

CTorvelDlg::~CTorvelDlg() {
  // No worker may wait for this thread from here on, and none may keep talking to the receiver.
  m_gate->Close();
  if (m_dlgConnect != nullptr) m_dlgConnect->Backup().Shutdown();
  m_session.link.RequestStop();
  m_workers.Join();
  m_session.link.Close();
  m_session.link.ClearStop();
}

bool CTorvelDlg::Create() {
  if (const SettingsResult read = ReadSettingsFile(kSettingsFile, m_session.transfer); !read.Ok()) {
    ShowMessageNow(AppBox(SettingsFailureText(kSettingsFile, read)), nullptr, nullptr);
    return false;
  }
  OnInitDialog();
  return true;
}

void CTorvelDlg::OnInitDialog() {
  // The about item below a separator in the system menu (where the platform has none, in the wizard's
  // context menu, and Alt+A opens it from anywhere in the wizard).
  const std::string about = String(kIdsAboutBox);
  if (!about.empty()) m_controls.AddSystemMenuItem(kIdmAboutBox, about, [this] { OnSysCommand(kIdmAboutBox); });
  std::vector<DialogControls::MenuChoice> languages;
  for (int command : {kIdmLanguageSeed, kIdmLanguageEnglish})
    languages.push_back({command, NameOf(LanguageOf(command)), [this, command] { OnSysCommand(command); }});
  m_controls.AddSystemSubmenu(String(kIdsLanguage), languages);
  m_controls.CheckSystemMenuItem(CommandOf(CurrentLanguage()), true);

  m_surface = std::make_unique<WindowFrontend>(m_gate, std::vector<DialogControls*>{&m_controls}, &m_controls);
  m_ui = std::make_unique<WizardFrontend>(*m_surface, kIdConnectStatus2);
  m_downloadUi = std::make_unique<WizardFrontend>(*m_surface, kIdDownloadStatus2, kIdDownloadStatus1);
  m_dlgConnect = std::make_unique<CDlgConnect>(m_controls, m_session, m_workers);
  m_dlgSelect = std::make_unique<CDlgSelect>(m_controls, m_session, *m_ui);
  m_dlgDownload = std::make_unique<CDlgDownload>(m_controls);
  for (DialogControls* page : {&m_dlgConnect->Controls(), &m_dlgSelect->Controls(), &m_dlgDownload->Controls()})
    m_surface->AddDialog(page);
  ShowPage(kPage2, false);
  ShowPage(kPage3, false);
  ShowPage(kPage1, true);

  m_dlgConnect->Controls().SetText(kIdConnectStatus1, std::string());
  m_dlgConnect->Controls().SetText(kIdConnectStatus2, std::string());
  m_controls.SetTitle(kToolTitle);
}

void CTorvelDlg::OnSysCommand(int command) {
  switch (command & 0xFFF0) {
    case kIdmAboutBox:
      ShowAbout();
      return;
    case kIdmLanguageSeed:
    case kIdmLanguageEnglish:
      ChooseLanguage(LanguageOf(command & 0xFFF0));
      return;
    default:
      return;
  }
}

void CTorvelDlg::ChooseLanguage(Language language) {
  SetLanguage(language);
  for (int command : {kIdmLanguageSeed, kIdmLanguageEnglish})
    m_controls.CheckSystemMenuItem(command, command == CommandOf(language));
  // A choice that cannot be stored still holds for this run; the next one starts as before.
  RememberLanguage(language);
}

void CTorvelDlg::ShowAbout() {
  CAboutDlg about(m_controls);
  about.DoModal();
}

void CTorvelDlg::ShowPage(int page, bool shown) {
  DialogControls* pages[] = {&m_dlgConnect->Controls(), &m_dlgSelect->Controls(), &m_dlgDownload->Controls()};
  pages[page]->Show(shown);
}

void CTorvelDlg::OnNext() {
  switch (m_nPage) {
    case kPage1:
      m_dlgConnect->Controls().SetText(kIdConnectStatus1, kConnectingText);
      m_controls.SetEnabled(kIdNext, false);
      m_dlgConnect->Controls().SetEnabled(kIdSaveCopy, false);
      StartConnect();
      return;
    case kPage2:
      // A cancelled save dialog keeps page 2, as a choice it refuses does.
      if (!m_dlgSelect->CheckSelection() || !m_dlgSelect->ChooseCopyTarget()) return;
      m_controls.SetEnabled(kIdNext, false);
      m_controls.SetEnabled(kIdBack, false);
      ShowPage(kPage2, false);
      m_dlgDownload->ResetProgress();
      ShowPage(kPage3, true);
      m_nPage = kPage3;
      StartDownload();
      return;
    default:
      return;
  }
}

void CTorvelDlg::StartConnect() {
  m_session.port = m_dlgConnect->Port();
  m_workers.Start([this] {
    const ConnectResult result = ConnectWorker(m_session, *m_ui);
    // The title tells which protocol the receiver speaks, as soon as its reply said so.
    if (result.versionKnown) m_surface->SetTitle(InfoTitle(result.version));
    const bool ok = result.outcome == Outcome::Done;
    m_gate->Run([this, ok] {
      if (ok) {
        OnConnectOk();
      } else {
        OnConnectFailed();
      }
    });
  });
}

void CTorvelDlg::StartDownload() {
  m_session.port = m_dlgConnect->Port();
  m_workers.Start([this, choice = m_dlgSelect->Choice(), checks = m_dlgSelect->Checks()] {
    const DownloadResult result = DownloadWorker(m_session, choice, *m_downloadUi, checks);
    m_gate->Run([this, result] {
      if (result.outcome == Outcome::Done) {
        // A read-back that matched says more than the success text.
        OnDownloadOk(result.verification.empty() ? result.status : result.verification);
      } else if (result.outcome == Outcome::Gone) {
        OnDeviceGone(result.status);
      } else {
        OnDownloadFailed(result.status);
      }
    });
  });
}

void CTorvelDlg::ReturnToPortPage() {
  m_nPage = kPage1;
  ShowPage(kPage2, false);
  ShowPage(kPage3, false);
  ShowPage(kPage1, true);
  m_dlgConnect->ResetStatus();
  m_controls.SetEnabled(kIdBack, false);
  m_controls.SetEnabled(kIdNext, true);
}

void CTorvelDlg::OnBack() {
  if (m_bDownloadDone) {
    // The receiver has been rebooted: it must be connected again.
    m_bDownloadDone = false;
    ReturnToPortPage();
    return;
  }
  switch (m_nPage) {
    case kPage3:
      ShowPage(kPage3, false);
      ShowPage(kPage2, true);
      break;
    case kPage2:
      ShowPage(kPage2, false);
      ShowPage(kPage1, true);
      break;
    default:
      return;
  }
  --m_nPage;
  m_controls.SetEnabled(kIdNext, true);
  if (m_nPage == kPage1) m_controls.SetEnabled(kIdBack, false);
}

void CTorvelDlg::OnConnectFailed() {
  m_controls.SetEnabled(kIdNext, true);
  m_dlgConnect->Controls().SetEnabled(kIdSaveCopy, true);
  m_session.link.Close();
}

void CTorvelDlg::OnConnectOk() {
  ShowPage(kPage1, false);
  m_dlgConnect->ResetStatus();
  m_dlgSelect->FillChunkList(m_session.receiver.chunks, static_cast<int>(m_session.receiver.chunks.size()));
  ShowPage(kPage2, true);
  m_controls.SetEnabled(kIdNext, true);
  m_controls.SetEnabled(kIdBack, true);
  ++m_nPage;
  m_session.link.Close();
}

void CTorvelDlg::OnDownloadFailed(const std::string& text) {
  if (!text.empty()) m_dlgDownload->Controls().SetText(kIdDownloadStatus1, text);
  m_controls.SetEnabled(kIdBack, true);
  m_session.link.Close();
}

void CTorvelDlg::OnDeviceGone(const std::string& text) {
  // The receiver must be found again once its adapter is back: page 1, with why the download ended. The
  // road's device-gone line went to page 3's status line; page 1 takes it over.
  const std::string gone = m_dlgDownload->Controls().Text(kIdDownloadStatus2);
  m_session.link.Close();
  ReturnToPortPage();
  m_dlgConnect->Controls().SetText(kIdConnectStatus1, text);
  m_dlgConnect->Controls().SetText(kIdConnectStatus2, gone);
}

void CTorvelDlg::OnDownloadOk(const std::string& text) {
  if (!text.empty()) m_dlgDownload->Controls().SetText(kIdDownloadStatus1, text);
  // The way on from here is the wizard's own: Back leads to page 1 for the next receiver.
  m_dlgDownload->Controls().SetText(kIdDownloadStatus2, "press \"Back\" to upgrade other.");
  m_bDownloadDone = true;
  m_controls.SetEnabled(kIdBack, true);
  Reboot(m_session.link, kRebootAfterDownload);
}

}  // namespace torvel::gui
