#pragma once
// The about box (dialog 100): the icon, two fixed lines and "حسنا".
#include <QDialog>

#include "kit/dialog_controls.h"

namespace torvel::gui {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent);
  DialogControls& Controls() { return m_controls; }

 private:
  DialogControls m_controls;
};

}  // namespace torvel::gui
