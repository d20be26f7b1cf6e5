#pragma once
// The progress of the transfer, the burn and the dump on a terminal: a live bar with percentage, rate and time
// left on an interactive terminal, one line per ten percent otherwise (logs, pipes). The rate is measured in
// the bytes the phase reports done. A phase that ends tells its bytes, time and average rate on a line of its
// own; so does the whole command (Summary).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "cli/console.h"
#include "frontend/frontend.h"

namespace torvel::cli {

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;

  // clock: the time source (the tests give their own).
  explicit ProgressDisplay(Console& console, std::function<Clock::time_point()> clock = Clock::now);

  void Update(const Progress& progress);
  // Forgets every phase: the next receiver's run starts its bars afresh.
  void Reset() { bars_.clear(); }
  // True once any phase has reported progress.
  bool AnyPhaseRan() const { return !bars_.empty(); }
  // The whole command's line: bytes over the line since start, the time and the average rate.
  void Summary(uint64_t bytes, Clock::time_point start);
  Clock::time_point Now() const { return clock_(); }

  // "12.5 KiB/s"; "" when too little time has passed to tell.
  static std::string FormatRate(uint64_t bytes, Clock::duration elapsed);
  // "0:42 left"; "" when nothing has been done yet to tell from.
  static std::string FormatTimeLeft(uint64_t done, uint64_t left, Clock::duration elapsed);
  // "4.2 s" under a minute, "1:05" (minutes and seconds) or "1:02:05" above.
  static std::string FormatDuration(Clock::duration elapsed);
  // "transfer [##########          ]  50%  12.5 KiB/s  0:42 left" (live) or "transfer  50%  12.5 KiB/s".
  static std::string FormatLine(const char* label, int percent, const std::string& rate, bool withBar);
  // "transfer: 262144 bytes in 2.3 s, 111.6 KiB/s".
  static std::string FormatSummary(const std::string& label, uint64_t bytes, Clock::duration elapsed);

 private:
  struct Bar {
    bool running = false;
    bool ended = false;
    int last = -1;
    int lastDecade = 0;
    uint64_t startWork = 0;
    Clock::time_point start;
    Clock::time_point drawn;
  };

  Console& console_;
  std::function<Clock::time_point()> clock_;
  std::map<Phase, Bar> bars_;
};

}  // namespace torvel::cli
