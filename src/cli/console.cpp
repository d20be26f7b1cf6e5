#include "cli/console.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace torvel::cli {

namespace {
std::atomic<int> firstOutputError{0};  // errno of the first lost output; the process has one stdout
}  // namespace

void FlushOutput(std::FILE* f) {
  if (f == stderr) {
    std::fflush(f);
    return;
  }
  // A write since the last flush that failed has left its reason in errno; the flush may fail again
  // without one.
  int code = std::ferror(f) != 0 ? errno : 0;
  errno = 0;
  if (std::fflush(f) != 0 && code == 0) code = errno;
  if (code == 0 && std::ferror(f) != 0) code = EIO;
  if (code == 0) return;
  int expected = 0;
  firstOutputError.compare_exchange_strong(expected, code);
}

std::string LostOutput() {
  const int code = firstOutputError.load();
  return code == 0 ? std::string() : std::generic_category().message(code);
}

Console::Console(std::FILE* out, std::FILE* err, bool live) : out_(out), err_(err), live_(live) {}

Console::~Console() { EndOpen(); }

void Console::NoteLine(Stream stream, const std::string& text) {
  if (stream != Stream::Err) return;
  std::lock_guard<std::mutex> lock(mutex_);
  lastError_ = text;
}

std::string Console::LastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

void Console::ForgetErrors() {
  std::lock_guard<std::mutex> lock(mutex_);
  lastError_.clear();
}

void Console::Line(Stream stream, const std::string& text) {
  NoteLine(stream, text);
  std::lock_guard<std::mutex> lock(mutex_);
  EndOpenLocked();
  std::FILE* f = stream == Stream::Out ? out_ : err_;
  std::fputs(text.c_str(), f);
  std::fputc('\n', f);
  FlushOutput(f);
}

void Console::Open(int tag, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  EndOpenLocked();
  std::fputs(text.c_str(), out_);
  FlushOutput(out_);
  openTag_ = tag;
  openWidth_ = text.size();
}

int Console::OpenTag() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return openTag_;
}

void Console::Append(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputs(text.c_str(), out_);
  FlushOutput(out_);
  openWidth_ += text.size();
}

void Console::Redraw(int tag, const std::string& text) {
  if (!live_) {
    Open(tag, text);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (openTag_ != tag) EndOpenLocked();
  // Carriage return and blanks over what is left of a longer earlier drawing: works on every console,
  // including those that know no escape sequences.
  std::fputc('\r', out_);
  std::fputs(text.c_str(), out_);
  if (openTag_ == tag && openWidth_ > text.size()) {
    std::fputs(std::string(openWidth_ - text.size(), ' ').c_str(), out_);
    if (text.empty()) std::fputc('\r', out_);  // a wiped line is written on from its start
  }
  FlushOutput(out_);
  openTag_ = tag;
  openWidth_ = text.size();
}

void Console::EndOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  EndOpenLocked();
}

void Console::EndOpenLocked() {
  if (openTag_ < 0) return;
  // A line drawn again as nothing (a notice wiped) leaves the cursor at its start: no empty line is left.
  if (!(live_ && openWidth_ == 0)) std::fputc('\n', out_);
  FlushOutput(out_);
  openTag_ = -1;
  openWidth_ = 0;
}

}  // namespace torvel::cli
