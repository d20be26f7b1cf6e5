#pragma once
// What the serving thread shares with the Simulator's snapshot calls: the flash, the record of what came in,
// the log and the counters. Every field is guarded by mutex; the serving thread is the only writer.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace torvel::sim {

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

  // A log line, stamped with the time since the program started.
  void Log(const std::string& line);
};

// "\r" as \r, other unprintable bytes as \xNN: for log lines.
std::string Printable(const std::string& bytes);

}  // namespace torvel::sim
