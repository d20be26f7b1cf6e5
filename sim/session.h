#pragma once
// Inside the virtual receiver: the line (bytes in and out of the pseudo-terminal's master side, with pacing
// and the line faults), the receiver's model (flash, RAM, burn address) and the command loop. One handler
// unit per command family works on a Session: link_commands.cpp, transfer_commands.cpp, flash_commands.cpp,
// dump_commands.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace torvel::sim {

// What the snapshot calls of Simulator read while the session serves; guarded by mutex.
struct SharedState {
  mutable std::mutex mutex;
  std::vector<uint8_t> flash;
  std::vector<std::string> commands;
  std::vector<uint8_t> received;
  std::vector<std::string> log;
  int handshakes = 0;
  int reboots = 0;
  int burns = 0;
};

enum class Got { kByte, kTimeout, kStopped };

// A command line split at blanks: word 0 is the command.
using Words = std::vector<std::string>;

// A decimal unsigned 32-bit number as the PC formats it with "%u": digits only, no sign, no blanks.
bool ParseU32(const std::string& text, uint32_t* value);

// "\r" as \r, other unprintable bytes as \xNN: for log lines.
std::string Printable(const std::string& bytes);

class Session {
 public:
  Session(const Options& options, SharedState& shared, int masterFd, int stopFd,
          const std::atomic<bool>& stopping);

  // The command loop; returns when the simulator stops. ready runs once the loop is about to wait for its
  // first byte.
  void Serve(const std::function<void()>& ready);

  // ---- the line ----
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

  void Log(const std::string& line);
  // Inter-byte limit inside a data phase: a PC that gave up must not leave us waiting for a block forever.
  int DataTimeoutMs() const { return options_.dataTimeoutMs; }

  // ---- the receiver ----
  const Options& options() const { return options_; }
  Faults& faults() { return faults_; }          // faults that fire once are cleared here
  const std::vector<uint8_t>& flash() const { return shared_.flash; }  // only this thread writes it
  void WriteFlash(uint32_t at, const uint8_t* data, size_t n);
  std::vector<uint8_t>& ram() { return ram_; }
  uint32_t address = 0;  // where the next burn writes
  // RAM never grows past this: a bogus length must not exhaust the PC's memory.
  static constexpr size_t kRamCapacity = 64u << 20;

  // The transfer format "transfer" uses: the option, or 2 with a marker and 1 without.
  int TransferFormat() const;

  // A finished format-2 transfer stays open for late packet headers: the PC repeats a block whose
  // acknowledgement it did not take, and for the last block that repeat arrives in command mode.
  struct LatePackets {
    bool open = false;
    size_t regionStart = 0;  // RAM offset of the chunk
    uint32_t length = 0;     // the chunk's byte count
  } latePackets;

  void CountHandshake();
  void CountReboot();
  void CountBurn();

 private:
  bool FillInput(int timeoutMs);  // false: time-out or stop
  void Pace(size_t bytes);
  bool WriteAll(const uint8_t* data, size_t n);
  void RunLine(const std::string& line);

  const Options& options_;
  Faults faults_;
  SharedState& shared_;
  int fd_;
  int stopFd_;
  const std::atomic<bool>& stopping_;

  std::vector<uint8_t> in_;
  size_t inPos_ = 0;
  int unread_ = -1;

  bool silent_ = false;
  int wrongEchoesLeft_ = 0;
  std::mt19937 rng_;
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  std::chrono::steady_clock::time_point lineClock_{};

  std::vector<uint8_t> ram_;
};

// ---- handlers, one unit per command family; each returns false only when the simulator stops ----
// link_commands.cpp
bool HandleComtest(Session& s, const Words& w);
bool HandleReboot(Session& s, const Words& w);
bool HandleVersion(Session& s, const Words& w);
// flash_commands.cpp
bool HandleAddress(Session& s, const Words& w);
bool HandleMove(Session& s, const Words& w);
bool HandleBurn(Session& s, const Words& w);
// transfer_commands.cpp
bool HandleTransfer(Session& s, const Words& w);
bool HandleTransferRaw(Session& s, const Words& w);
bool HandleLatePacket(Session& s);  // an 'H' at the start of a command line after a format-2 transfer
// dump_commands.cpp
bool HandleDump(Session& s, const Words& w);

// The chunk chain in the flash, walked from offset 0: header positions. Stops at offset 0, at a header that
// would not lie wholly inside the flash, at an erased header (id 0xFFFFFFFF) and after kMaxChainChunks.
constexpr size_t kMaxChainChunks = 48;  // 2 + 48 * 128 bytes: well inside a 16-bit reply length
std::vector<uint32_t> WalkChain(const std::vector<uint8_t>& flash);

}  // namespace torvel::sim
