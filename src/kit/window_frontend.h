#pragma once
// ControlSurface on the kit: a worker's calls become changes to the controls of the wizard's dialogs, message
// boxes and the window title, each run on the window thread while the worker waits.
#include <memory>
#include <string>
#include <vector>

#include "kit/control_surface.h"
#include "kit/gui_call_gate.h"

namespace torvel::gui {

class DialogControls;

// The caption of the application's own message boxes.
inline const std::string kProgramName = "Torvel";

// Shows a message on the window thread through Answers(). Application boxes carry kProgramName.
void ShowMessageNow(const Message& message, const DialogControls* windowOwner, const DialogControls* backupOwner);

class WindowFrontend : public ControlSurface {
 public:
  // dialogs: where an id is looked up, first match wins (a backup's Cancel is the backup dialog's, not the
  // wizard's); an id none of them has is a programming error (MissingControl). wizard: owner of the wizard's boxes and of the title; backup: owner of the backup's boxes.
  // Each must outlive every worker call: the gate is closed before any of them goes.
  WindowFrontend(std::shared_ptr<GuiCallGate> gate, std::vector<DialogControls*> dialogs, DialogControls* wizard,
                 DialogControls* backup = nullptr);

  // Looked up after those given so far. Window thread, before any worker uses this front end.
  void AddDialog(DialogControls* dialog) { dialogs_.push_back(dialog); }

  void ShowMessage(const Message& message) override;
  void SetText(int id, const std::string& text) override;
  void SetVisible(int id, bool visible) override;
  void SetProgress(int id, int percent) override;
  void SetTitle(const std::string& title) override;

  const std::shared_ptr<GuiCallGate>& Gate() const { return gate_; }

 private:
  DialogControls* Owner(int id) const;

  std::shared_ptr<GuiCallGate> gate_;
  std::vector<DialogControls*> dialogs_;
  DialogControls* wizard_;
  DialogControls* backup_;
};

}  // namespace torvel::gui
