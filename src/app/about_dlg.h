#pragma once
// The about box: the icon, two fixed lines, the project's version below them and "حسنا".
#include <string>

#include "kit/dialog_controls.h"
#include "kit/dialog_ids.h"

namespace torvel::gui {

// "Torvel 1.0.3": the line under the about box's fixed texts.
std::string AboutVersionLine();

class CAboutDlg {
 public:
  explicit CAboutDlg(DialogControls& owner);
  DialogControls& Controls() { return m_controls; }
  int DoModal() { return m_controls.RunModal(); }

 private:
  DialogControls m_controls;
};

}  // namespace torvel::gui
