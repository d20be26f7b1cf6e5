#pragma once
// --json for the commands that read or write a receiver's flash (flash, flash-chunks, backup, verify): what
// the roads tell their front end, as JSON Lines on stdout for a program that drives torvel-cli; the texts
// still go to stderr. One event per line, each with "type":
//   {"type":"status","kind":"step"|"failure"|"notice"|"waiting","text":...}
//   {"type":"progress","phase":"transfer"|"burn"|"dump","done":BYTES,"total":BYTES}
//       at most kProgressPerSecond per phase, and always the last one of a phase
//   {"type":"message","text":...}   a message box (with "caption" when the caption says what went wrong)
//   {"type":"result","result":...}  last: the run's record, as --log writes it
// With several ports every event also has "port".
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "cli/json_report.h"
#include "frontend/frontend.h"

namespace torvel::cli {

// Where every receiver's events go: whole lines, one writer at a time.
class EventLines {
 public:
  explicit EventLines(std::FILE* out) : out_(out) {}
  void Write(const Json& event);

 private:
  std::mutex mutex_;
  std::FILE* out_;
};

// One receiver's events.
class RunEvents {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kProgressPerSecond = 10;

  // port: "" for one receiver (no "port" key). clock: the time source (tests give their own).
  RunEvents(EventLines& lines, std::string port, std::function<Clock::time_point()> clock = Clock::now);

  void Status(StatusKind kind, const std::string& text);
  void Progress(const torvel::Progress& progress);
  void Message(const torvel::Message& message);
  // The run's record as the last event; the progress held back goes out first.
  void Result(const Json& record);

 private:
  struct PhaseEvents {
    Clock::time_point sent{};
    bool anySent = false;
    std::optional<Json> held;  // the latest progress not sent for the rate limit
  };
  void Emit(Json event);
  void SendHeld();

  std::mutex mutex_;
  EventLines& lines_;
  std::string port_;
  std::function<Clock::time_point()> clock_;
  std::map<Phase, PhaseEvents> phases_;
};

}  // namespace torvel::cli
