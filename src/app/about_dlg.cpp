#include "app/about_dlg.h"

#include <QAbstractButton>

#include "torvel_version.h"

namespace torvel::gui {

namespace {
constexpr int kIdOk = 1;
}

std::string AboutVersionLine() { return std::string("Torvel ") + kVersion; }

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_controls(100, this) {
  m_controls.SetText(kIdAboutVersion, QString::fromStdString(AboutVersionLine()));
  connect(m_controls.Button(kIdOk), &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace torvel::gui
