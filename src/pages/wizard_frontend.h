#pragma once
// The wizard's side of Frontend: what a road reports becomes changes to the wizard's controls, by the
// numbers its dialogs give them, on a ControlSurface of the widget kit (which runs each change on the
// windows' own thread while the road's worker waits).
//   status lines   the status line of the page the road runs on: page 1's second line (1001) for the
//                  connect, page 3's second line (1020) for the download, the backup dialog's (1043); a
//                  silent receiver's count of seconds shows over it and the line's own text comes back after
//   progress       the transfer's bar and text (1015, 1016), the burn's (1017, 1018), the dump's (1034, 1035);
//                  on page 3 a dump (the copy before writing, the read-back) moves the transfer's
//   steps          the backup dialog's checklist: each step shows its label; page 3 names a check's phase in
//                  its first line (1019)
//   notices        a message box, except on page 3: its first line, so that the download goes on
#include "frontend/frontend.h"
#include "kit/control_surface.h"

namespace torvel::gui {

class WizardFrontend : public Frontend {
 public:
  // statusLine: the id of the status line of the page the road runs on. phaseLine: page 3's first line, for
  // the download's (its dumps then move the transfer's bar); -1 on the other pages.
  WizardFrontend(ControlSurface& surface, int statusLine, int phaseLine = -1);

  void ShowMessage(const Message& message) override;
  void OnStep(Step step) override;
  void OnStatus(StatusKind kind, const std::string& text) override;
  void OnProgress(const Progress& progress) override;

 private:
  ControlSurface& surface_;
  int statusLine_;
  int phaseLine_;
  std::string statusText_;  // the line's own text, shown again once a silence ends
};

}  // namespace torvel::gui
