#pragma once
// What the pages need of the windows while a worker runs: controls addressed by the numbers the dialog
// templates give them, message boxes and the window title. Every call may come from a worker thread; an
// implementation runs it on the windows' own thread and returns when it is done (a message box returns when
// the user has closed it). Text is UTF-8.
#include <string>

#include "frontend/frontend.h"

namespace torvel::gui {

class ControlSurface {
 public:
  virtual ~ControlSurface() = default;

  virtual void ShowMessage(const Message& message) = 0;
  virtual void SetText(int id, const std::string& text) = 0;
  virtual void SetVisible(int id, bool visible) = 0;
  virtual void SetProgress(int id, int percent) = 0;
  virtual void SetTitle(const std::string& title) = 0;
};

}  // namespace torvel::gui
