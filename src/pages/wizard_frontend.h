#pragma once
// The wizard's side of Frontend: what a road reports becomes changes to the wizard's controls, by the
// numbers its dialogs give them, on a ControlSurface of the widget kit (which runs each change on the
// windows' own thread while the road's worker waits).
//   status lines   page 1's second status line (1001)
//   progress       the transfer's bar and text (1015, 1016), the burn's (1017, 1018), the dump's (1034, 1035)
//   steps          the backup dialog's checklist: each step shows its label
#include "frontend/frontend.h"
#include "kit/control_surface.h"

namespace torvel::gui {

class WizardFrontend : public Frontend {
 public:
  explicit WizardFrontend(ControlSurface& surface) : surface_(surface) {}

  void ShowMessage(const Message& message) override;
  void OnStep(Step step) override;
  void OnStatus(StatusKind kind, const std::string& text) override;
  void OnProgress(const Progress& progress) override;

 private:
  ControlSurface& surface_;
};

}  // namespace torvel::gui
