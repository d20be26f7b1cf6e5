/*
 * Turns the front end's status, progress, message and result calls into JSON objects, one per
 * output line. RunEvents builds each event for one receiver, adds "port" when one is set, and
 * hands it to a shared EventLines, which writes each line under its own lock so that lines from
 * several receivers never mix. Progress is rate limited per phase: a report that comes too soon is
 * kept as that phase's held event. The held event goes out when another phase reports, and before
 * any status, message or result.
 */
#include "cli/json_events.h"

namespace torvel::cli {

namespace {

const char* KindName(StatusKind kind) {
  switch (kind) {
    case StatusKind::Step: return "step";
    case StatusKind::Failure: return "failure";
    case StatusKind::Notice: return "notice";
    case StatusKind::Waiting: return "waiting";
  }
  // Reached only for a value outside the enumerators, which is then reported as a step.
  return "step";
}

const char* PhaseName(Phase phase) {
  switch (phase) {
    case Phase::Transfer: return "transfer";
    case Phase::Burn: return "burn";
    case Phase::Dump: return "dump";
  }
  return "transfer";
}

}  // namespace

void EventLines::Write(const Json& event) {
  // One line: a program reads an event per line. Bytes that are not UTF-8 (a header's raw text) are replaced.
  const std::string line = event.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(line.c_str(), out_);
  // Flushed after each line, so a reading program gets the event at once and not when the buffer
  // fills.
  std::fflush(out_);
}

RunEvents::RunEvents(EventLines& lines, std::string port, std::function<Clock::time_point()> clock)
    : lines_(lines), port_(std::move(port)), clock_(std::move(clock)) {}

void RunEvents::Emit(Json event) {
  if (!port_.empty()) event["port"] = port_;
  lines_.Write(event);
}

void RunEvents::SendHeld() {
  for (auto& [phase, events] : phases_) {
    if (!events.held) continue;
    Emit(std::move(*events.held));
    events.held.reset();
  }
}

void RunEvents::Status(StatusKind kind, const std::string& text) {
  if (text.empty()) return;  // a line cleared: nothing to tell a program
  std::lock_guard<std::mutex> lock(mutex_);
  // Held progress goes first, so the reader sees a phase's last progress before the status that
  // came after it.
  SendHeld();
  Emit({{"type", "status"}, {"kind", KindName(kind)}, {"text", text}});
}

void RunEvents::Progress(const torvel::Progress& progress) {
  std::lock_guard<std::mutex> lock(mutex_);
  Json event = {{"type", "progress"}, {"phase", PhaseName(progress.phase)}, {"done", progress.done},
                {"total", progress.total}};
  // Another phase's held progress is its last: it goes out before this phase's first.
  for (auto& [phase, events] : phases_) {
    if (phase != progress.phase && events.held) {
      Emit(std::move(*events.held));
      events.held.reset();
    }
  }
  PhaseEvents& events = phases_[progress.phase];
  const Clock::time_point now = clock_();
  // For example, done 4096 of total 4096 is last and always sent; a total of 0 never counts as
  // last.
  const bool last = progress.total > 0 && progress.done >= progress.total;
  // With kProgressPerSecond at 10 the interval is 100 ms, so a report 40 ms after the last one
  // sent is held; a phase's first report always goes out because anySent is still false.
  if (!last && events.anySent && now - events.sent < std::chrono::seconds(1) / kProgressPerSecond) {
    // Replaces any earlier held report, so only the newest waits.
    events.held = std::move(event);
    return;
  }
  events.held.reset();
  events.sent = now;
  events.anySent = true;
  Emit(std::move(event));
}

void RunEvents::Message(const torvel::Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  SendHeld();
  Json event = {{"type", "message"}, {"text", message.text}};
  if (message.captionIsHeadline && !message.caption.empty()) event["caption"] = message.caption;
  Emit(std::move(event));
}

void RunEvents::Result(const Json& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  SendHeld();
  Json event = {{"type", "result"}};
  // The record's keys follow "type"; a record key of the same name replaces it.
  event.update(record);
  lines_.Write(event);
}

}  // namespace torvel::cli
