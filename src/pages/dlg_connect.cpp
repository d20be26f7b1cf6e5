#include "pages/dlg_connect.h"

#include <cctype>

#include "kit/trimmed.h"
#include "kit/user_answers.h"
#include "kit/dialog_ids.h"

namespace torvel::gui {


CDlgConnect::CDlgConnect(DialogControls& wizardFrame, Session& session, WorkerChain& workers)
    : m_controls(kDialogConnectPage, &wizardFrame, DialogControls::Role::Panel),
      m_dlgBackup(m_controls, *this, wizardFrame, session, workers) {
  // What the page's data exchange puts into the combos at creation: 115200 and Even.
  m_controls.SetCurrentIndex(kIdBaudCombo, m_nBaudSel);
  m_controls.SetCurrentIndex(kIdParityCombo, m_nParitySel);

  for (const PortInfo& port : ListPorts()) {
    m_ports.push_back(port);
    m_controls.AddItem(kIdPortCombo, PortItem(port));
  }
  m_controls.SetCurrentIndex(kIdPortCombo, m_controls.ItemCount(kIdPortCombo) > 0 ? 0 : -1);
  m_nPortSel = m_controls.CurrentIndex(kIdPortCombo);

  m_controls.OnCommand(kIdPortCombo, [this] { OnSelChangePort(); });
  m_controls.OnCommand(kIdBaudCombo, [this] { OnSelChangeBaud(); });
  m_controls.OnCommand(kIdParityCombo, [this] { OnSelChangeParity(); });
  m_controls.OnCommand(kIdSaveCopy, [this] { OnSaveCopy(); });
}

void CDlgConnect::ResetStatus() {
  m_controls.SetText(kIdConnectStatus1, std::string());
  m_controls.SetText(kIdConnectStatus2, std::string());
  m_controls.SetEnabled(kIdSaveCopy, true);
}

PortSettings CDlgConnect::Port() const {
  PortSettings port = m_port;
  port.device = Trimmed(m_controls.Text(kIdPortCombo));
  // An item chosen from the list opens its device; any other text is a device the user typed.
  for (const PortInfo& listed : m_ports) {
    if (port.device == Trimmed(PortItem(listed))) port.device = listed.device;
  }
  return port;
}

void CDlgConnect::OnSelChangePort() {
  const int index = m_controls.CurrentIndex(kIdPortCombo);
  if (index >= 0) m_port.portIndex = index;
}

void CDlgConnect::OnSelChangeBaud() {
  const int index = m_controls.CurrentIndex(kIdBaudCombo);
  if (index < 0 || index >= static_cast<int>(kBaudRates.size())) return;
  m_nBaudSel = index;
  m_port.baudRate = kBaudRates[static_cast<size_t>(index)];
}

void CDlgConnect::OnSelChangeParity() {
  const int index = m_controls.CurrentIndex(kIdParityCombo);
  if (index < 0 || index >= static_cast<int>(kParityCodes.size())) return;
  m_nParitySel = index;
  m_port.parity = kParityCodes[static_cast<size_t>(index)];
}

void CDlgConnect::OnSaveCopy() {
  const std::string chosen = Answers().SaveFileName(&m_controls, kBackupFileFilter);
  if (chosen.empty()) return;
  const std::string path = WithBinExtension(chosen);

  // The port settings must not change under the backup; the backup dialog shows these again when it closes.
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) m_controls.SetVisible(id, false);
  m_dlgBackup.StartBackup(path, Port());
}

std::string PortItem(const PortInfo& port) {
  return port.description.empty() ? port.device : port.device + "  " + port.description;
}

std::string WithBinExtension(std::string path) {
  const std::string bin = ".bin";
  // Counted in characters, as the user sees the name: UTF-8 continuation bytes are not characters.
  size_t characters = 0;
  for (unsigned char c : path) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  if (characters < 5) path += bin;
  std::string last = path.substr(path.size() - 4);
  for (char& c : last) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (last != bin) path += bin;
  return path;
}

}  // namespace torvel::gui
