#pragma once
// The wizard's side of Frontend: what a road reports becomes changes to the wizard's controls, by the
// numbers its dialogs give them, on a ControlSurface of the widget kit.
#include "frontend/frontend.h"
#include "kit/control_surface.h"

namespace torvel::gui {

class WizardFrontend : public Frontend {
 public:
  explicit WizardFrontend(ControlSurface& surface) : surface_(surface) {}

  void ShowMessage(const Message& message) override { surface_.ShowMessage(message); }
  void SetText(ControlId id, const std::string& text) override { surface_.SetText(id, text); }
  std::string GetText(ControlId id) override { return surface_.GetText(id); }
  void SetVisible(ControlId id, bool visible) override { surface_.SetVisible(id, visible); }
  void SetEnabled(ControlId id, bool enabled) override { surface_.SetEnabled(id, enabled); }
  void SetProgress(ControlId id, int percent) override { surface_.SetProgress(id, percent); }
  void SetTitle(const std::string& title) override { surface_.SetTitle(title); }

 private:
  ControlSurface& surface_;
};

}  // namespace torvel::gui
