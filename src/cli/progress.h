#pragma once
// The progress of the transfer, the burn and the dump on a terminal: a live bar with percentage and rate on an
// interactive terminal, one line per ten percent otherwise (logs, pipes). The rate is measured in the bytes
// the phase reports done.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "cli/console.h"
#include "frontend/frontend.h"

namespace torvel::cli {

class ProgressDisplay {
 public:
  explicit ProgressDisplay(Console& console);

  void Update(const Progress& progress);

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
  };

  Console& console_;
  std::map<Phase, Bar> bars_;
};

}  // namespace torvel::cli
