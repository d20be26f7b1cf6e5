#pragma once
// The roads' front end on a terminal. Every text the system shows is printed verbatim on a line of its own:
// failures and warnings on stderr, the rest on stdout. Message boxes do not wait for an answer. A status line
// that grows (the probe's "Test serial port " and its dots) grows in place, and so does the count of seconds
// a silent receiver has been waited for; progress goes to the progress display; the backup's checklist steps
// become short step lines.
#include <mutex>
#include <string>

#include "cli/console.h"
#include "cli/json_events.h"
#include "cli/progress.h"
#include "frontend/frontend.h"

namespace torvel::cli {

class TerminalFrontend : public Frontend {
 public:
  TerminalFrontend(Console& console, ProgressDisplay& progress);

  void ShowMessage(const Message& message) override;
  void OnStep(Step step) override;
  void OnStatus(StatusKind kind, const std::string& text) override;
  void OnProgress(const Progress& progress) override;

  // The line printed for a step, or nullptr for a step a terminal does not show.
  static const char* StepLine(Step step);

  // --json: every event is also told to events (null: none).
  void SetEvents(RunEvents* events);
  // Forgets the status lines of a run before: the next receiver's run starts afresh.
  void Reset();

 private:
  std::mutex mutex_;
  Console& console_;
  ProgressDisplay& progress_;
  void ShowWaiting(const std::string& text);

  std::string status_;   // the status line's latest text
  std::string waiting_;  // the silent receiver's line, while it is shown
  RunEvents* events_ = nullptr;
};

}  // namespace torvel::cli
