#pragma once
// Page 1 of the wizard (dialog 132): port, rate and parity, the connect's status lines, and the button that
// saves a copy of the receiver's flash through the backup dialog lying over the page.
#include <string>
#include <vector>

#include "kit/dialog_controls.h"
#include "link/port_info.h"
#include "link/port_settings.h"
#include "pages/backup_dlg.h"

namespace torvel::gui {

class WorkerChain;

class CDlgConnect {
 public:
  CDlgConnect(DialogControls& wizardFrame, Session& session, WorkerChain& workers);

  DialogControls& Controls() { return m_controls; }
  CBackupDlg& Backup() { return m_dlgBackup; }
  bool IsVisible() const { return m_controls.IsVisible(); }

  // Status lines 1000 and 1001 emptied, save-a-copy enabled.
  void ResetStatus();
  // The user's choice as it stands: the device of the item chosen from the port box's list, or the device
  // the user typed into it.
  PortSettings Port() const;

  void OnSaveCopy();

 private:
  void OnSelChangePort();
  void OnSelChangeBaud();
  void OnSelChangeParity();

  DialogControls m_controls;
  CBackupDlg m_dlgBackup;
  PortSettings m_port;
  std::vector<PortInfo> m_ports;  // the port box's items, in its order
  int m_nPortSel = 0;
  int m_nBaudSel = 12;
  int m_nParitySel = 1;
};

// An item of the port box: the device followed by its description, "/dev/ttyUSB0  FTDI FT232R USB UART,
// serial A10K3LZQ", "COM3  USB-SERIAL CH340 (COM3)"; the device alone when nothing is known of it.
std::string PortItem(const PortInfo& port);

// The filter of the save dialog that asks where a copy of the flash goes (page 1's button, page 2's box).
constexpr char kBackupFileFilter[] = "binary File(*.bin) |*.bin|";

// The ".bin" rule of the save-a-copy dialog: a path of fewer than 5 characters gets ".bin", and so does one
// whose last 4 characters are not ".bin" in any case.
std::string WithBinExtension(std::string path);

}  // namespace torvel::gui
