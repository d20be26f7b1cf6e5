#include "cli/line_trace.h"

#include <algorithm>
#include <chrono>

#include "cli/platform.h"

namespace torvel::cli {

LineTrace::~LineTrace() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LineTrace::OpenFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) return false;
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  return true;
}

void LineTrace::Sent(const uint8_t* data, int n) { Record('>', data, n); }
void LineTrace::Received(const uint8_t* data, int n) { Record('<', data, n); }

std::string LineTrace::FormatLine(const std::tm& time, long microseconds, char direction, const uint8_t* data,
                                  int n) {
  char head[32];
  std::snprintf(head, sizeof head, "%02d:%02d:%02d.%06ld %c", time.tm_hour, time.tm_min, time.tm_sec,
                microseconds, direction);
  std::string line = head;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; ++i) {
    line += ' ';
    line += kHex[data[i] >> 4];
    line += kHex[data[i] & 0x0F];
  }
  return line;
}

void LineTrace::Record(char direction, const uint8_t* data, int n) {
  if (data == nullptr || n <= 0) return;
  bytes_ += static_cast<uint64_t>(n);
  if (file_ == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const long micro = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
  const std::tm time = LocalTime(seconds);
  for (int at = 0; at < n; at += kBytesPerLine) {
    const std::string line = FormatLine(time, micro, direction, data + at, std::min(kBytesPerLine, n - at));
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
  }
  // Flushed at once, so that the trace of a session that hangs or is killed shows its last bytes.
  std::fflush(file_);
}

}  // namespace torvel::cli
