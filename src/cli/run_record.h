#pragma once
// What one receiver's run leaves behind for --log (a line of JSON Lines) and for the last --json event:
//   {"time": start, ISO 8601 UTC, "port", "command", "result": "ok"|"failed"|"gone"|"interrupted",
//    "message": the last failure text or "", "seconds", "bytes": over the line,
//    "receiver": the information query's answer as info --json prints it, or null when none answered,
//    "port_identity": the port as ports --json lists it (vid, pid, serial, ...), or null when not listed,
//    "image": [{"path", "sha256"} of each image file] (flash, flash-chunks, verify)}
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/json_report.h"

namespace torvel::cli {

constexpr char kResultOk[] = "ok";
constexpr char kResultFailed[] = "failed";
constexpr char kResultGone[] = "gone";                // the serial device went away during the run
constexpr char kResultInterrupted[] = "interrupted";  // Ctrl-C ended the run

struct RunRecord {
  std::chrono::system_clock::time_point start;
  std::string port;
  std::string command;
  std::string result;
  std::string message;
  double seconds = 0;
  uint64_t bytes = 0;
  Json receiver;  // null: no receiver answered the information query
  Json portIdentity;  // the port as ports --json lists it (its adapter's ids), or null when it is not listed
  std::optional<std::vector<std::string>> images;
};

// "2026-12-13T15:04:05Z".
std::string IsoUtc(std::chrono::system_clock::time_point t);

// The record as one JSON object; each image file is hashed now ("sha256" is null for a file that cannot be
// read).
Json RecordJson(const RunRecord& record);

}  // namespace torvel::cli
