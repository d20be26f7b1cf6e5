#pragma once
// The wizard (dialog 102): three pages shown one at a time, Back / Next / Cancel, and the reports of the
// connect and download workers.
//
// Workers run one at a time on threads of a WorkerChain. Every call a worker makes into the windows, and its
// final report, runs on the user-interface thread while the worker waits (GuiCallGate); the report's handler
// closes the port, or reboots the receiver after a good download.
#include <memory>
#include <string>

#include "kit/dialog_controls.h"
#include "kit/gui_call_gate.h"
#include "kit/language.h"
#include "kit/window_frontend.h"
#include "kit/worker_chain.h"
#include "pages/wizard_frontend.h"
#include "workflow/roads.h"

namespace torvel::gui {

class CDlgConnect;
class CDlgSelect;
class CDlgDownload;

// The about item of the wizard's context menu, as the system menu's command numbers it, and the Language
// submenu's entries beside it.
constexpr int kIdmAboutBox = 0x0010;
constexpr int kIdmLanguageSeed = 0x0020;
constexpr int kIdmLanguageEnglish = 0x0030;
constexpr int kIdsAboutBox = 101;
constexpr int kIdsLanguage = 102;
constexpr int kPage1 = 0, kPage2 = 1, kPage3 = 2;

class CTorvelDlg {
 public:
  CTorvelDlg();
  ~CTorvelDlg();
  CTorvelDlg(const CTorvelDlg&) = delete;
  CTorvelDlg& operator=(const CTorvelDlg&) = delete;

  // Reads "setting.txt" from the current directory and sets the wizard up. False after "Fail to Read
  // setting.txt": the wizard must then not be shown.
  bool Create();
  // Shows the wizard until Cancel or the window's close.
  int DoModal() { return m_controls.RunModal(); }

  void OnBack();
  void OnNext();
  void ShowAbout();
  void OnSysCommand(int command);
  // Every text in language from now on, and the choice remembered for the next run.
  void ChooseLanguage(Language language);

  int Page() const { return m_nPage; }
  Session& SessionState() { return m_session; }
  DialogControls& Controls() { return m_controls; }
  CDlgConnect& ConnectPage() { return *m_dlgConnect; }
  CDlgSelect& SelectPage() { return *m_dlgSelect; }
  CDlgDownload& DownloadPage() { return *m_dlgDownload; }
  WorkerChain& Workers() { return m_workers; }

 private:
  void OnInitDialog();
  void StartConnect();
  void StartDownload();
  void OnConnectFailed();
  void OnConnectOk();
  void OnDownloadFailed(const std::string& text);
  // The download ended because the device went away: back to page 1, where the user connects again.
  void OnDeviceGone(const std::string& text);
  void ReturnToPortPage();
  void OnDownloadOk(const std::string& text);
  void ShowPage(int page, bool shown);

  DialogControls m_controls;
  Session m_session;
  int m_nPage = kPage1;
  bool m_bDownloadDone = false;  // set by a good download, consumed by Back
  std::shared_ptr<GuiCallGate> m_gate;
  std::unique_ptr<WindowFrontend> m_surface;
  std::unique_ptr<WizardFrontend> m_ui;          // the connect road's and page 2's
  std::unique_ptr<WizardFrontend> m_downloadUi;  // the download road's: its status line is page 3's
  std::unique_ptr<CDlgConnect> m_dlgConnect;
  std::unique_ptr<CDlgSelect> m_dlgSelect;
  std::unique_ptr<CDlgDownload> m_dlgDownload;
  WorkerChain m_workers;  // last member: its threads end before anything they use goes away
};

}  // namespace torvel::gui
