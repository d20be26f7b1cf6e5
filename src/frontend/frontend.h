#pragma once
// The one way the roads (connect, download, backup) and the commands below them reach the user.
// The wizard maps it onto its windows, torvel-cli onto terminal lines and progress bars, the tests onto a
// recording. Every call may come from a worker thread; an implementation that owns windows runs the call on
// its own thread and returns only when it is done (a message box returns when the user has closed it).
#include <string>

#include "frontend/control_ids.h"

namespace torvel {

enum class Icon { None, Error, Warning, Information, Exclamation };

// Who owns a message box. A window's own box (Wizard, Backup) carries an explicit caption; the
// application's box carries the program's name as its caption and only an OK button.
enum class BoxOwner { Wizard, Backup, Application };

struct Message {
  BoxOwner owner = BoxOwner::Application;
  std::string text;
  std::string caption;  // ignored for BoxOwner::Application
  Icon icon = Icon::None;
};

inline Message WizardBox(std::string text, std::string caption, Icon icon = Icon::None) {
  return {BoxOwner::Wizard, std::move(text), std::move(caption), icon};
}
inline Message BackupBox(std::string text, std::string caption, Icon icon = Icon::None) {
  return {BoxOwner::Backup, std::move(text), std::move(caption), icon};
}
inline Message AppBox(std::string text, Icon icon = Icon::None) {
  return {BoxOwner::Application, std::move(text), std::string(), icon};
}

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Shows a message and blocks until it has been answered (OK is the only answer the roads ask for).
  virtual void ShowMessage(const Message& message) = 0;

  // Controls addressed by their ids (control_ids.h).
  virtual void SetText(ControlId id, const std::string& text) = 0;
  virtual std::string GetText(ControlId id) = 0;
  virtual void SetVisible(ControlId id, bool visible) = 0;
  virtual void SetEnabled(ControlId id, bool enabled) = 0;
  virtual void SetProgress(ControlId id, int percent) = 0;

  // The wizard's window title.
  virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace torvel
