#pragma once
// A front end that records everything the roads report, for assertions. Thread-safe: the roads call it from
// their worker threads.
#include <mutex>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace torvel::test {

class RecordingFrontend : public Frontend {
 public:
  struct Event {
    enum Kind { kMessage, kStep, kStatus, kProgress } kind = kMessage;
    Message message;                      // kMessage
    Step step = Step::BackupOpeningPort;  // kStep
    StatusKind statusKind = StatusKind::Step;
    std::string text;                     // kStatus: the status text; kMessage: the message's text
    torvel::Progress progress;            // kProgress
  };

  void ShowMessage(const Message& message) override;
  void OnStep(Step step) override;
  void OnStatus(StatusKind kind, const std::string& text) override;
  void OnProgress(const torvel::Progress& progress) override;

  std::vector<Event> Events() const;
  std::vector<Message> Messages() const;
  std::vector<std::string> MessageTexts() const;
  // Every status text, in order, and the latest ("" when none).
  std::vector<std::string> Statuses() const;
  std::string Status() const;
  // The kinds of the status texts, in the same order.
  std::vector<StatusKind> StatusKinds() const;
  // The percentages a phase reported, in order; the latest (-1 when none).
  std::vector<int> ProgressOf(Phase phase) const;
  int Percent(Phase phase) const;
  // The percentages as a front end shows them beside the bar ("37%"), in order; the latest ("" when none).
  std::vector<std::string> PercentTextsOf(Phase phase) const;
  std::string PercentTextOf(Phase phase) const;
  std::vector<torvel::Progress> ReportsOf(Phase phase) const;
  std::vector<Step> Steps() const;

 private:
  void Add(Event event);

  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

}  // namespace torvel::test
