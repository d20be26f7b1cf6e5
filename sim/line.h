#pragma once
// The receiver's end of the line: bytes in and out of the pseudo-terminal's master side, at the line's pace,
// with the faults that belong to the line itself (silence, bytes flipped or dropped on the way to the PC, a
// receiver that vanishes). Only the serving thread uses it.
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

// kStopped: serving ends, because the simulator stops or because the line vanished.
enum class Got { kByte, kTimeout, kStopped };

// The pseudo-terminal's descriptors the simulator holds: the master side the line serves (non-blocking), and a
// slave side held open so that the master never sees a hang-up when the PC closes its own. -1: closed.
struct Pty {
  int master = -1;
  int slave = -1;
};

class Line {
 public:
  // stopFd becomes readable, and stopping true, when the simulator stops. The line closes pty's descriptors
  // itself only when it vanishes.
  Line(const Options& options, SharedState& shared, Pty& pty, int stopFd, const std::atomic<bool>& stopping);

  // In command mode: the next byte, however long it takes to come.
  Got ReadCommandByte(uint8_t* byte) { return ReadWithin(byte, -1); }
  // In a data phase: one byte, within the data time-out (options' dataTimeoutMs): a PC that gave up must not
  // leave us waiting for a block forever.
  Got Read(uint8_t* byte) { return ReadWithin(byte, options_.dataTimeoutMs); }
  // In a data phase: n bytes, each within the data time-out. Logs what was missing when it times out.
  Got ReadExact(uint8_t* data, size_t n, const char* what);
  // The next Read returns this byte again (a byte that ended a data phase belongs to command mode).
  void Unread(uint8_t byte);
  // False only when serving ends. Silence and the flip/drop faults apply here.
  bool Send(const uint8_t* data, size_t n);
  bool SendByte(uint8_t byte) { return Send(&byte, 1); }
  bool SendBe32(uint32_t value);
  bool SendText(const std::string& text);

  // Serving ends: the simulator stops or the line vanished.
  bool Ended() const { return stopping_ || pty_.master < 0; }

  // Silence: nothing is sent from now on, not even an echo.
  void FallSilent() { silent_ = true; }
  bool Silent() const { return silent_; }

  // Vanishing, as an unplugged adapter: once n more bytes have been taken (0: at once), both descriptors of
  // the pseudo-terminal are closed and nothing more is read or sent. Closing the last master descriptor hangs
  // the slave side up, so the PC's descriptor reports POLLHUP, its reads return 0 and its writes fail with
  // EIO; the device's path disappears. why names the fault in the log.
  void VanishAfter(uint32_t n, const std::string& why);

 private:
  Got ReadWithin(uint8_t* byte, int timeoutMs);  // timeoutMs < 0: no limit
  bool FillInput(int timeoutMs);                 // false: time-out or the end of serving
  void Pace(size_t bytes);
  bool WriteAll(const uint8_t* data, size_t n);
  void Vanish();

  const Options& options_;
  SharedState& shared_;
  Pty& pty_;
  int stopFd_;
  const std::atomic<bool>& stopping_;

  std::vector<uint8_t> in_;
  size_t inPos_ = 0;
  int unread_ = -1;

  bool silent_ = false;
  uint32_t vanishLeft_ = 0;  // > 0: bytes still to take before the line vanishes
  std::string vanishWhy_;
  std::mt19937 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  std::chrono::steady_clock::time_point lineClock_{};
};

}  // namespace torvel::sim
