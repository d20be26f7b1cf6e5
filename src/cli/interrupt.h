#pragma once
// Ctrl-C while a command runs. The first interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl-C, Ctrl-Break or a closed
// console on Windows) stops the link as the backup's Cancel does: every wait ends at once and the road takes
// no further step, so files are left only as a failed road leaves them (a backup target as it was or whole,
// no temporary file beside it) instead of as the moment of a kill found them. A second interrupt ends the program
// at once. platform: interrupt_posix.cpp, interrupt_win32.cpp.
#include <memory>
#include <vector>

#include "link/serial_link.h"

namespace torvel::cli {

class InterruptWatch {
 public:
  explicit InterruptWatch(CSerialLink& link) : InterruptWatch(std::vector<CSerialLink*>{&link}) {}
  // Several receivers: the interrupt stops every link.
  explicit InterruptWatch(std::vector<CSerialLink*> links);
  // Puts the default handling back.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The signal that stopped the link, or 0.
  int Signal() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Ends the program as sig would have without a handler, so that a shell running a script sees the
// interrupt and stops too.
[[noreturn]] void EndBySignal(int sig);

}  // namespace torvel::cli
