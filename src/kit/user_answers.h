#pragma once
// Where the wizard asks the user: message boxes and file dialogs. The program shows real dialogs; a test
// installs its own answers. Always called on the user-interface thread.
#include <QString>

#include "frontend/frontend.h"

class QWidget;

namespace torvel::gui {

class UserAnswers {
 public:
  virtual ~UserAnswers() = default;
  // Blocks until the box is closed; OK is its only button.
  virtual void ShowMessage(QWidget* parent, const QString& caption, const QString& text, Icon icon) = 0;
  // filter in the file dialog's syntax ("desc (*.a *.b);;..."). Empty when cancelled.
  virtual QString OpenFileName(QWidget* parent, const QString& filter) = 0;
  virtual QString SaveFileName(QWidget* parent, const QString& filter) = 0;
};

// The answers in use: the real dialogs unless a test has set its own.
UserAnswers& Answers();
// nullptr puts the real dialogs back. The caller keeps answers alive while they are in use.
void SetAnswers(UserAnswers* answers);

// "desc |pattern|desc |pattern|" (patterns separated by ';') in the file dialog's syntax, descriptions kept.
QString FileDialogFilter(const QString& pairs);

}  // namespace torvel::gui
