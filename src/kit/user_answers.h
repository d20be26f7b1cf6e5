#pragma once
// Where the wizard asks the user: message boxes and file dialogs. The program shows the kit's real dialogs;
// a test installs its own answers. Always called on the window thread. Text is UTF-8.
#include <string>

#include "frontend/frontend.h"

namespace torvel::gui {

class DialogControls;

class UserAnswers {
 public:
  virtual ~UserAnswers() = default;
  // Blocks until the box is closed; OK is its only button. owner: the dialog the box lies on, or nullptr
  // for a box of its own.
  virtual void ShowMessage(const DialogControls* owner, const std::string& caption, const std::string& text,
                           Icon icon) = 0;
  // filters: "desc |pattern|desc |pattern|" (kit/file_filter.h). Empty when cancelled.
  virtual std::string OpenFileName(const DialogControls* owner, const std::string& filters) = 0;
  virtual std::string SaveFileName(const DialogControls* owner, const std::string& filters) = 0;
};

// The answers in use: the real dialogs unless a test has set its own.
UserAnswers& Answers();
// nullptr puts the real dialogs back. The caller keeps answers alive while they are in use.
void SetAnswers(UserAnswers* answers);

// The kit's real dialogs.
UserAnswers& SystemDialogs();

}  // namespace torvel::gui
