/*
 * Records each front-end callback as an Event in one list under a mutex, so worker threads can
 * report while a test reads. Every reader takes a copy of the list through Events() and filters
 * that copy, so each query works on a snapshot and builds its result without holding the lock. The
 * readers for the latest value take the last match and fall back to an empty string or -1.
 */
#include "support/recording_frontend.h"

namespace torvel::test {

// This is the only writer. Reports from different threads are appended in the order in which they
// take the lock.
void RecordingFrontend::Add(Event event) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(std::move(event));
}

void RecordingFrontend::ShowMessage(const Message& message) {
  Event e;
  e.kind = Event::kMessage;
  e.message = message;
  // The message's text is also copied into the shared text field, which status events use as well.
  e.text = message.text;
  Add(std::move(e));
}

void RecordingFrontend::OnStep(Step step) {
  Event e;
  e.kind = Event::kStep;
  e.step = step;
  Add(std::move(e));
}

void RecordingFrontend::OnStatus(StatusKind kind, const std::string& text) {
  Event e;
  e.kind = Event::kStatus;
  e.statusKind = kind;
  e.text = text;
  Add(std::move(e));
}

void RecordingFrontend::OnProgress(const torvel::Progress& progress) {
  Event e;
  e.kind = Event::kProgress;
  e.progress = progress;
  Add(std::move(e));
}

std::vector<RecordingFrontend::Event> RecordingFrontend::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<Message> RecordingFrontend::Messages() const {
  std::vector<Message> out;
  for (const auto& e : Events())
    if (e.kind == Event::kMessage) out.push_back(e.message);
  return out;
}

std::vector<std::string> RecordingFrontend::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& m : Messages()) out.push_back(m.text);
  return out;
}

std::vector<std::string> RecordingFrontend::Statuses() const {
  std::vector<std::string> out;
  for (const auto& e : Events())
    if (e.kind == Event::kStatus) out.push_back(e.text);
  return out;
}

std::string RecordingFrontend::Status() const {
  const auto all = Statuses();
  return all.empty() ? std::string() : all.back();
}

std::vector<StatusKind> RecordingFrontend::StatusKinds() const {
  std::vector<StatusKind> out;
  for (const auto& e : Events())
    if (e.kind == Event::kStatus) out.push_back(e.statusKind);
  return out;
}

// Filtering by kind matters: other events also carry a default-constructed progress whose phase
// could equal the one asked for.
std::vector<torvel::Progress> RecordingFrontend::ReportsOf(Phase phase) const {
  std::vector<torvel::Progress> out;
  for (const auto& e : Events())
    if (e.kind == Event::kProgress && e.progress.phase == phase) out.push_back(e.progress);
  return out;
}

std::vector<int> RecordingFrontend::ProgressOf(Phase phase) const {
  std::vector<int> out;
  for (const auto& p : ReportsOf(phase)) out.push_back(p.percent);
  return out;
}

int RecordingFrontend::Percent(Phase phase) const {
  const auto all = ProgressOf(phase);
  // With no reports the result is -1; otherwise it is the last percentage as reported, so 0 stays
  // distinguishable from nothing.
  return all.empty() ? -1 : all.back();
}

std::vector<std::string> RecordingFrontend::PercentTextsOf(Phase phase) const {
  std::vector<std::string> out;
  // Each recorded percentage goes through PercentText, so the strings follow whatever that
  // function formats.
  for (int percent : ProgressOf(phase)) out.push_back(PercentText(percent));
  return out;
}

std::string RecordingFrontend::PercentTextOf(Phase phase) const {
  const auto all = PercentTextsOf(phase);
  return all.empty() ? std::string() : all.back();
}

std::vector<Step> RecordingFrontend::Steps() const {
  std::vector<Step> out;
  for (const auto& e : Events())
    if (e.kind == Event::kStep) out.push_back(e.step);
  return out;
}

}  // namespace torvel::test
