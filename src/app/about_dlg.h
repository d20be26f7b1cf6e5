#pragma once
// The about box (dialog 100): the icon, two fixed lines, the project's version below them and "حسنا".
#include <QDialog>
#include <string>

#include "kit/dialog_controls.h"

namespace torvel::gui {

constexpr int kIdAboutVersion = 1042;

// "Torvel 1.0.3": the line under the about box's fixed texts.
std::string AboutVersionLine();

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(QWidget* parent);
  DialogControls& Controls() { return m_controls; }

 private:
  DialogControls m_controls;
};

}  // namespace torvel::gui
