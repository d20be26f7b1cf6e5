#pragma once
// The progress of the transfer (bar 1015), the burn (1017) and the dump (1034) on a terminal: a live bar
// with percentage and rate on an interactive terminal, one line per ten percent otherwise (logs, pipes).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "cli/console.h"
#include "frontend/control_ids.h"

namespace torvel::cli {

// Bytes of work done so far for a bar at the given percentage; the rate is measured with it.
using WorkMeter = std::function<uint64_t(int percent)>;

class ProgressDisplay {
 public:
  // lineBytes: bytes that have crossed the line so far, the default measure of every bar.
  ProgressDisplay(Console& console, std::function<uint64_t()> lineBytes);

  static bool IsBar(ControlId id);

  void SetMeter(ControlId bar, WorkMeter meter);
  void Update(ControlId bar, int percent);

  // "12.5 KiB/s"; "" when too little time has passed to tell.
  static std::string FormatRate(uint64_t bytes, std::chrono::steady_clock::duration elapsed);
  // "transfer [##########          ]  50%  12.5 KiB/s" (live) or "transfer  50%  12.5 KiB/s".
  static std::string FormatLine(const char* label, int percent, const std::string& rate, bool withBar);

 private:
  struct Bar {
    bool running = false;
    bool ended = false;
    int last = -1;
    int lastDecade = 0;
    uint64_t startWork = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point drawn;
    WorkMeter meter;
  };

  uint64_t Work(Bar& bar, int percent) const;

  Console& console_;
  std::function<uint64_t()> lineBytes_;
  std::map<int, Bar> bars_;
};

}  // namespace torvel::cli
