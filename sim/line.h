#pragma once
// The receiver's end of the line: bytes in and out of the pseudo-terminal's master side, at the line's pace,
// with the faults that belong to the line itself (silence, bytes flipped or dropped on the way to the PC).
// Only the serving thread uses it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sim/shared_state.h"
#include "sim/simulator.h"

namespace torvel::sim {

enum class Got { kByte, kTimeout, kStopped };

class Line {
 public:
  // masterFd: the pseudo-terminal's master side, non-blocking. stopFd becomes readable, and stopping true,
  // when the simulator stops.
  Line(const Options& options, SharedState& shared, int masterFd, int stopFd, const std::atomic<bool>& stopping);

  // One byte, waiting at most timeoutMs (< 0: no limit) for it to come.
  Got Read(uint8_t* byte, int timeoutMs);
  // n bytes, each within timeoutMs of the one before. Logs what was missing when it times out.
  Got ReadExact(uint8_t* data, size_t n, int timeoutMs, const char* what);
  // The next Read returns this byte again (a byte that ended a data phase belongs to command mode).
  void Unread(uint8_t byte);
  // False only when the simulator stops. Silence and the flip/drop faults apply here.
  bool Send(const uint8_t* data, size_t n);
  bool SendByte(uint8_t byte) { return Send(&byte, 1); }
  bool SendBe32(uint32_t value);
  bool SendText(const std::string& text);

  // Inter-byte limit inside a data phase: a PC that gave up must not leave us waiting for a block forever.
  int DataTimeoutMs() const { return options_.dataTimeoutMs; }

  bool Stopping() const { return stopping_; }

  // Silence: nothing is sent from now on, not even an echo.
  void FallSilent() { silent_ = true; }
  bool Silent() const { return silent_; }

 private:
  bool FillInput(int timeoutMs);  // false: time-out or stop
  void Pace(size_t bytes);
  bool WriteAll(const uint8_t* data, size_t n);

  const Options& options_;
  SharedState& shared_;
  int fd_;
  int stopFd_;
  const std::atomic<bool>& stopping_;

  std::vector<uint8_t> in_;
  size_t inPos_ = 0;
  int unread_ = -1;

  bool silent_ = false;
  std::mt19937 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  std::chrono::steady_clock::time_point lineClock_{};
};

}  // namespace torvel::sim
