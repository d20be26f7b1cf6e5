/*
 * Records serial traffic for the trace file. LineTrace gets each sent or received block and counts
 * its bytes atomically. When a file is open, it passes the block with the wall-clock time to a
 * TraceGrouper under its mutex. The grouper keeps one open run per direction and decides whether
 * new bytes join the open exchange. When they do not, it ends the exchange and returns its runs
 * sorted by start, which LineTrace writes as hex-and-ASCII lines and flushes at once. The first
 * failed write's reason is kept for WriteError.
 */
#include "cli/line_trace.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "cli/platform.h"

namespace torvel::cli {

bool TraceGrouper::Continues(char direction, const uint8_t* data, int n, Time now) const {
  // No exchange is open, or more than kPause (20 ms) has passed since the last bytes.
  if (lastDirection_ == 0 || now - last_ > kPause) return false;
  const TraceRun& own = direction == '>' ? sent_ : received_;
  // Keeps a run within kMaxRun: 2000 bytes held plus 100 new make 2100, more than 2048, which ends
  // the exchange.
  if (own.bytes.size() + static_cast<size_t>(n) > kMaxRun) return false;
  if (direction == lastDirection_) return true;
  // A change of direction: only an echo keeps the exchange open. Received bytes continue it when they repeat
  // what was sent at their place; a sent byte continues it when everything sent so far has come back.
  if (direction == '<') {
    const size_t at = received_.bytes.size();
    // For example, with "AT\r" sent and "A" received, at is 1; a received "T\r" continues only
    // because it equals sent bytes 1 and 2.
    return at + static_cast<size_t>(n) <= sent_.bytes.size() &&
           std::equal(data, data + n, sent_.bytes.begin() + static_cast<long>(at));
  }
  // Sending again continues the exchange only when the received run equals the sent run entirely.
  return received_.bytes == sent_.bytes;
}

std::vector<TraceRun> TraceGrouper::Add(char direction, const uint8_t* data, int n, Time now) {
  std::vector<TraceRun> ended;
  if (data == nullptr) return ended;
  // A long write is cut into runs of kMaxRun bytes, so that no line grows without bound.
  for (int at = 0; at < n; at += static_cast<int>(kMaxRun)) {
    // A 5000-byte block gives pieces of 2048, 2048 and 904; a full piece cannot take more, so the
    // next piece starts a new exchange.
    const int piece = std::min(n - at, static_cast<int>(kMaxRun));
    if (!Continues(direction, data + at, piece, now)) {
      std::vector<TraceRun> runs = Finish();
      ended.insert(ended.end(), runs.begin(), runs.end());
    }
    TraceRun& own = direction == '>' ? sent_ : received_;
    // A run's start is the time of its first byte, set only when the run was empty.
    if (own.bytes.empty()) own.start = now;
    own.bytes.append(reinterpret_cast<const char*>(data + at), static_cast<size_t>(piece));
    lastDirection_ = direction;
    last_ = now;
  }
  return ended;
}

std::vector<TraceRun> TraceGrouper::Finish() {
  std::vector<TraceRun> runs;
  for (TraceRun* run : {&sent_, &received_}) {
    // Both runs are copied out and then emptied; an empty run gives no line.
    if (!run->bytes.empty()) runs.push_back(*run);
    run->bytes.clear();
  }
  // stable_sort keeps the sent run before the received one when both began at the same instant.
  std::stable_sort(runs.begin(), runs.end(),
                   [](const TraceRun& a, const TraceRun& b) { return a.start < b.start; });
  // With lastDirection_ at 0, the next Add starts a new exchange.
  lastDirection_ = 0;
  return runs;
}

LineTrace::~LineTrace() {
  Flush();
  if (file_ != nullptr) std::fclose(file_);
}

bool LineTrace::OpenFile(const std::string& path, std::string& why) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "ab");
  if (f == nullptr) {
    // fopen may fail without setting errno; EIO then still gives a reason text.
    why = std::generic_category().message(errno != 0 ? errno : EIO);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A second OpenFile closes the earlier file, and from then on lines go to the new path.
  if (file_ != nullptr) std::fclose(file_);
  file_ = f;
  return true;
}

std::string LineTrace::WriteError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeError_;
}

void LineTrace::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  Write(grouper_.Finish());
}

void LineTrace::Sent(const uint8_t* data, int n) { Record('>', data, n); }
void LineTrace::Received(const uint8_t* data, int n) { Record('<', data, n); }

std::string LineTrace::FormatLine(const std::tm& time, long microseconds, const TraceRun& run) {
  char head[48];
  // For example "12:34:56.789012 > 11:"; 48 bytes are enough for this head.
  std::snprintf(head, sizeof head, "%02d:%02d:%02d.%06ld %c %zu:", time.tm_hour, time.tm_min, time.tm_sec,
                microseconds, run.direction, run.bytes.size());
  std::string line = head;
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : run.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    line += ' ';
    line += kHex[byte >> 4];
    line += kHex[byte & 0x0F];
    // Bytes 0x20 to 0x7E show as themselves; every other byte shows as '.'.
    text += byte >= 0x20 && byte < 0x7F ? c : '.';
  }
  return line + "  |" + text + "|";
}

void LineTrace::Record(char direction, const uint8_t* data, int n) {
  if (data == nullptr || n <= 0) return;
  // Counted before the file check and outside the lock (bytes_ is atomic), so Bytes() counts
  // traffic even without a trace file.
  bytes_ += static_cast<uint64_t>(n);
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr) return;
  Write(grouper_.Add(direction, data, n, std::chrono::system_clock::now()));
}

void LineTrace::Write(const std::vector<TraceRun>& runs) {
  if (file_ == nullptr || runs.empty()) return;
  for (const TraceRun& run : runs) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(run.start);
    const long micro = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(run.start.time_since_epoch()).count() % 1000000);
    const std::string line = FormatLine(LocalTime(seconds), micro, run);
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
  }
  // Flushed at once, so that the trace of a session that hangs or is killed shows every exchange ended.
  errno = 0;
  // Only the first failure is kept; later ones leave writeError_ unchanged.
  if ((std::fflush(file_) != 0 || std::ferror(file_) != 0) && writeError_.empty())
    writeError_ = std::generic_category().message(errno != 0 ? errno : EIO);
}

}  // namespace torvel::cli
