#pragma once
// Page 3 of the wizard (dialog 134): the two bars of a running download, their percentages and the two
// status lines of its outcome.
#include "kit/dialog_controls.h"

namespace torvel::gui {

class CDlgDownload {
 public:
  explicit CDlgDownload(DialogControls& wizardFrame);

  DialogControls& Controls() { return m_controls; }
  bool IsVisible() const { return m_controls.IsVisible(); }
  // Both bars at 0 of 0..100 and shown, both percentages "0%", both status lines empty.
  void ResetProgress();

 private:
  DialogControls m_controls;
};

}  // namespace torvel::gui
