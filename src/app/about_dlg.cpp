#include "app/about_dlg.h"

#include <QAbstractButton>

namespace torvel::gui {

namespace {
constexpr int kIdOk = 1;
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_controls(100, this) {
  connect(m_controls.Button(kIdOk), &QAbstractButton::clicked, this, &QDialog::accept);
}

}  // namespace torvel::gui
