#pragma once
// ControlSurface on Qt: a worker's calls become changes to the controls of the wizard's dialogs, message
// boxes and the window title, each run on the user-interface thread while the worker waits.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "kit/gui_call_gate.h"
#include "kit/control_surface.h"

namespace torvel::gui {

class DialogControls;

// The caption of the application's own message boxes.
inline const QString kProgramName = QStringLiteral("Torvel");

// Shows a message on the user-interface thread through Answers(). Application boxes carry kProgramName.
void ShowMessageNow(const Message& message, QWidget* windowOwner, QWidget* backupOwner);

class WindowFrontend : public ControlSurface {
 public:
  // dialogs: where an id is looked up, first match wins (a backup's Cancel is the backup dialog's id 2, not
  // the wizard's). wizard: owner of the wizard's boxes and of the title; backup: owner of the backup's boxes.
  WindowFrontend(std::shared_ptr<GuiCallGate> gate, std::vector<DialogControls*> dialogs, QWidget* wizard,
                 QWidget* backup = nullptr);

  // Looked up after those given so far. User-interface thread, before any worker uses this front end.
  void AddDialog(DialogControls* dialog) { dialogs_.push_back(dialog); }

  void ShowMessage(const Message& message) override;
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) override;
  void SetVisible(int id, bool visible) override;
  void SetEnabled(int id, bool enabled) override;
  void SetProgress(int id, int percent) override;
  void SetTitle(const std::string& title) override;

  const std::shared_ptr<GuiCallGate>& Gate() const { return gate_; }

 private:
  DialogControls* Owner(int id) const;

  std::shared_ptr<GuiCallGate> gate_;
  std::vector<DialogControls*> dialogs_;
  QPointer<QWidget> wizard_;
  QPointer<QWidget> backup_;
};

}  // namespace torvel::gui
