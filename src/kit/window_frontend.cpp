/*
 * Carries a worker's requests to the dialogs. Each ControlSurface call is handed to the gate as a
 * closure that holds copies of its arguments. That closure finds the dialog holding the id through
 * Owner and changes the control there. Message boxes go through ShowMessageNow, which translates
 * the text with Shown at the moment the box opens.
 */
#include "kit/window_frontend.h"

#include "kit/dialog_controls.h"
#include "kit/language.h"
#include "kit/user_answers.h"

namespace torvel::gui {

void ShowMessageNow(const Message& message, const DialogControls* windowOwner, const DialogControls* backupOwner) {
  // In the language of the moment the box opens.
  const std::string text = Shown(message.text);
  // Application boxes are captioned with the program's name. Backup boxes go to the backup dialog
  // when there is one, otherwise to the wizard's window. Wizard boxes fall through to the shared
  // call after the switch.
  switch (message.owner) {
    case BoxOwner::Application:
      Answers().ShowMessage(windowOwner, Shown(kProgramName), text, message.icon);
      return;
    case BoxOwner::Backup:
      Answers().ShowMessage(backupOwner != nullptr ? backupOwner : windowOwner, Shown(message.caption), text,
                            message.icon);
      return;
    case BoxOwner::Wizard:
      break;
  }
  Answers().ShowMessage(windowOwner, Shown(message.caption), text, message.icon);
}

WindowFrontend::WindowFrontend(std::shared_ptr<GuiCallGate> gate, std::vector<DialogControls*> dialogs,
                               DialogControls* wizard, DialogControls* backup)
    : gate_(std::move(gate)), dialogs_(std::move(dialogs)), wizard_(wizard), backup_(backup) {}

DialogControls* WindowFrontend::Owner(int id) const {
  for (DialogControls* d : dialogs_)
    if (d->Has(id)) return d;
  // The first dialog's template id tells where the search began; 0 when there are none. The
  // nullptr returned makes each caller skip the change.
  MissingControl(dialogs_.empty() ? 0 : dialogs_.front()->Template().id, id);
  return nullptr;
}

// Every call copies what it shows: a worker released by a closing gate must not leave the call holding
// references into its stack.
void WindowFrontend::ShowMessage(const Message& message) {
  gate_->Run([this, message] { ShowMessageNow(message, wizard_, backup_); });
}

void WindowFrontend::SetText(int id, const std::string& text) {
  gate_->Run([this, id, text] {
    if (DialogControls* d = Owner(id)) d->SetText(id, text);
  });
}

void WindowFrontend::SetVisible(int id, bool visible) {
  gate_->Run([this, id, visible] {
    if (DialogControls* d = Owner(id)) d->SetVisible(id, visible);
  });
}

void WindowFrontend::SetProgress(int id, int percent) {
  gate_->Run([this, id, percent] {
    if (DialogControls* d = Owner(id)) d->SetProgress(id, percent);
  });
}

void WindowFrontend::SetTitle(const std::string& title) {
  gate_->Run([this, title] {
    if (wizard_ != nullptr) wizard_->SetTitle(title);
  });
}

}  // namespace torvel::gui
