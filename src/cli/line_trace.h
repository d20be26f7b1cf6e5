#pragma once
// Sees every byte that crosses the line: counts them and, with --trace FILE, appends them to the file as
// lines a person can read, one per run of bytes in one direction:
//   12:34:56.789012 > 11: 63 6F 6D 74 65 73 74 20 31 30 0D  |comtest 10.|
// time of the run's first byte (local, microseconds), ">" sent or "<" received, the run's length, its bytes
// in hex and as printable ASCII ("." for the rest).
//
// Runs (TraceGrouper): bytes that follow each other without a pause of kPause belong to one exchange. Within
// it, bytes keep joining their direction's run while the other direction's bytes only echo them (a command
// sent byte by byte with its echo reads as two lines); any other change of direction, a pause, or a run of
// kMaxRun bytes ends the exchange, and its runs are written in the order they began.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "link/serial_link.h"

namespace torvel::cli {

struct TraceRun {
  char direction = '>';
  std::chrono::system_clock::time_point start;
  std::string bytes;
};

class TraceGrouper {
 public:
  using Time = std::chrono::system_clock::time_point;
  static constexpr auto kPause = std::chrono::milliseconds(20);
  static constexpr size_t kMaxRun = 2048;  // a 1 KiB block with its checksum fits in one line

  // Adds bytes that crossed the line at time now; returns the runs this ended, in the order they began.
  std::vector<TraceRun> Add(char direction, const uint8_t* data, int n, Time now);
  // Ends the open exchange: its runs, in the order they began.
  std::vector<TraceRun> Finish();

 private:
  bool Continues(char direction, const uint8_t* data, int n, Time now) const;

  TraceRun sent_{'>', {}, {}};
  TraceRun received_{'<', {}, {}};
  char lastDirection_ = 0;  // 0: no exchange open
  Time last_;
};

class LineTrace : public LinkTrace {
 public:
  LineTrace() = default;
  ~LineTrace() override;
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  // Appends to path from now on. False, with the system's reason in why, when it cannot be opened for
  // appending.
  bool OpenFile(const std::string& path, std::string& why);
  // The system's text for the first write to the file that failed or fell short; "" when none did.
  std::string WriteError();
  // Writes the open exchange out (at the end of a command; the destructor does it too).
  void Flush();

  uint64_t Bytes() const { return bytes_.load(); }

  // May be called from any thread.
  void Sent(const uint8_t* data, int n) override;
  void Received(const uint8_t* data, int n) override;

  // One line, without its newline.
  static std::string FormatLine(const std::tm& time, long microseconds, const TraceRun& run);

 private:
  void Record(char direction, const uint8_t* data, int n);
  void Write(const std::vector<TraceRun>& runs);

  std::atomic<uint64_t> bytes_{0};
  std::mutex mutex_;  // guards grouper_ and file_
  TraceGrouper grouper_;
  std::FILE* file_ = nullptr;
  std::string writeError_;
};

}  // namespace torvel::cli
