#pragma once
// What the serving thread shares with the Simulator's snapshot calls: the flash, the record of what came in,
// the log and the counters. Every field is guarded by mutex; the serving thread is the only writer.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace torvel::sim {

// Whether the receiver hears the line: in its boot loader it serves every command; switched off, or running
// its firmware after a reboot, it neither echoes nor answers, and what the PC sends is lost.
enum class Power { BootLoader, Off, Firmware };

struct SharedState {
  mutable std::mutex mutex;
  std::vector<uint8_t> flash;
  std::vector<std::string> commands;  // every command line, without its "\r"
  std::vector<uint8_t> received;      // every byte the PC sent, in order
  std::vector<std::string> log;
  int handshakes = 0;
  int reboots = 0;
  int burns = 0;
  bool vanished = false;     // the line vanished (fault vanishIn)
  bool logToStderr = false;  // each log line is printed on stderr too
  Power power = Power::BootLoader;
  // While off: when it is switched on again, into its boot loader (max: only by SwitchOn).
  std::chrono::steady_clock::time_point onAt = std::chrono::steady_clock::time_point::max();
  int switchOns = 0;  // grows at each switch-on, so the serving thread knows to forget RAM

  // True while the boot loader serves the line; switches it on first when its time has come.
  bool Answering();
  // Off until on (max(): until SwitchOn); running its firmware; on into the boot loader.
  void SwitchOff(std::chrono::steady_clock::time_point on);
  void RunFirmware();
  void SwitchOn();
  int SwitchOns() const;

  // A log line, stamped with the time since the program started.
  void Log(const std::string& line);
};

// "\r" as \r, other unprintable bytes as \xNN: for log lines.
std::string Printable(const std::string& bytes);

}  // namespace torvel::sim
