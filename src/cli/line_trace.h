#pragma once
// Sees every byte that crosses the line: counts them (the progress rate) and, with --trace FILE, appends
// them to the file as readable lines:
//   12:34:56.789012 > 63 6F 6D      ">" sent, "<" received; local time of day with microseconds
// A long block is cut into lines of kBytesPerLine bytes, each with its own time and direction.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "link/serial_link.h"

namespace torvel::cli {

class LineTrace : public LinkTrace {
 public:
  static constexpr int kBytesPerLine = 32;

  LineTrace() = default;
  ~LineTrace() override;
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  // Appends to path from now on. False when it cannot be opened for appending.
  bool OpenFile(const std::string& path);

  uint64_t Bytes() const { return bytes_.load(); }

  void Sent(const uint8_t* data, int n) override;
  void Received(const uint8_t* data, int n) override;

  // One line, without its newline.
  static std::string FormatLine(const std::tm& time, long microseconds, char direction, const uint8_t* data,
                                int n);

 private:
  void Record(char direction, const uint8_t* data, int n);

  std::atomic<uint64_t> bytes_{0};
  std::FILE* file_ = nullptr;
};

}  // namespace torvel::cli
