#include "pages/dlg_connect.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>

#include "kit/user_answers.h"
#include "pages/control_ids.h"

namespace torvel::gui {

CDlgConnect::CDlgConnect(QWidget* parent, DialogControls& wizardFrame, Session& session, WorkerChain& workers)
    : QWidget(parent),
      m_controls(132, this),
      m_dlgBackup(this, *this, wizardFrame, session, workers) {
  // What the page's data exchange puts into the combos at creation: 115200 and Even.
  m_controls.As<QComboBox>(kIdBaudCombo)->setCurrentIndex(m_nBaudSel);
  m_controls.As<QComboBox>(kIdParityCombo)->setCurrentIndex(m_nParitySel);

  m_dlgBackup.hide();

  auto* ports = m_controls.As<QComboBox>(kIdPortCombo);
  for (const std::string& port : ListSerialPorts()) ports->addItem(QString::fromStdString(port));
  ports->setCurrentIndex(ports->count() > 0 ? 0 : -1);
  ports->view()->setMinimumWidth(ports->view()->sizeHintForColumn(0) + 24);
  m_nPortSel = ports->currentIndex();

  connect(ports, &QComboBox::currentIndexChanged, this, [this] { OnSelChangePort(); });
  connect(m_controls.As<QComboBox>(kIdBaudCombo), &QComboBox::currentIndexChanged, this,
          [this] { OnSelChangeBaud(); });
  connect(m_controls.As<QComboBox>(kIdParityCombo), &QComboBox::currentIndexChanged, this,
          [this] { OnSelChangeParity(); });
  connect(m_controls.Button(kIdSaveCopy), &QAbstractButton::clicked, this, [this] { OnSaveCopy(); });
}

void CDlgConnect::ResetStatus() {
  m_controls.SetText(kIdConnectStatus1, QString());
  m_controls.SetText(kIdConnectStatus2, QString());
  m_controls.SetEnabled(kIdSaveCopy, true);
}

PortSettings CDlgConnect::Port() const {
  PortSettings port = m_port;
  port.device = m_controls.Text(kIdPortCombo).trimmed().toStdString();
  return port;
}

void CDlgConnect::OnSelChangePort() {
  const int index = m_controls.As<QComboBox>(kIdPortCombo)->currentIndex();
  if (index >= 0) m_port.portIndex = index;
}

void CDlgConnect::OnSelChangeBaud() {
  const int index = m_controls.As<QComboBox>(kIdBaudCombo)->currentIndex();
  if (index < 0 || index >= static_cast<int>(kBaudRates.size())) return;
  m_nBaudSel = index;
  m_port.baudRate = kBaudRates[static_cast<size_t>(index)];
}

void CDlgConnect::OnSelChangeParity() {
  const int index = m_controls.As<QComboBox>(kIdParityCombo)->currentIndex();
  if (index < 0 || index >= static_cast<int>(kParityCodes.size())) return;
  m_nParitySel = index;
  m_port.parity = kParityCodes[static_cast<size_t>(index)];
}

void CDlgConnect::OnSaveCopy() {
  const QString chosen = Answers().SaveFileName(this, FileDialogFilter(QStringLiteral("binary File(*.bin) |*.bin|")));
  if (chosen.isEmpty()) return;
  const QString path = WithBinExtension(chosen);

  // The port settings must not change under the backup; the backup dialog shows these again when it closes.
  for (int id : {kIdSaveCopy, kIdPortCombo, kIdBaudCombo, kIdParityCombo}) m_controls.SetVisible(id, false);
  m_dlgBackup.StartBackup(path, Port());
}

QString WithBinExtension(QString path) {
  const QString bin = QStringLiteral(".bin");
  if (path.size() < 5) path += bin;
  if (path.right(4).compare(bin, Qt::CaseInsensitive) != 0) path += bin;
  return path;
}

}  // namespace torvel::gui
