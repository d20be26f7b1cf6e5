#pragma once
// The roads' front end on a terminal. Every text the system shows is printed verbatim on a line of its own:
// failures and warnings on stderr, the rest on stdout. Message boxes do not wait for an answer. Status lines
// that grow (the probe's "Test serial port " and its dots) grow in place; the bars of the transfer, the burn
// and the dump go to the progress display; the backup's checklist labels become short step lines.
#include <map>
#include <mutex>
#include <string>

#include "cli/console.h"
#include "cli/progress.h"
#include "frontend/frontend.h"

namespace torvel::cli {

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(Console& console, ProgressDisplay& progress);

  void ShowMessage(const Message& message) override;
  void SetText(ControlId id, const std::string& text) override;
  std::string GetText(ControlId id) override;
  void SetVisible(ControlId id, bool visible) override;
  void SetEnabled(ControlId id, bool enabled) override;
  void SetProgress(ControlId id, int percent) override;
  void SetTitle(const std::string& title) override;

  std::string Title() const;

  // The status texts that report a failed step.
  static bool IsFailureStatus(const std::string& text);
  // The one message box that reports no trouble: the boot-loader versions of a matched image file.
  static bool IsNotice(const Message& message);
  // The step line for a checklist label of the backup, or nullptr for any other control.
  static const char* ChecklistLine(ControlId id);

 private:
  mutable std::mutex mutex_;
  Console& console_;
  ProgressDisplay& progress_;
  std::map<int, std::string> texts_;
  std::string title_;
};

}  // namespace torvel::cli
