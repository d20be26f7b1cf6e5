#include "sim/session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "image/bytes.h"

namespace torvel::sim {

namespace {

using Clock = std::chrono::steady_clock;

// Longer lines are not commands of this boot loader: data sent while we sat in command mode. Dropping them
// keeps the line buffer bounded.
constexpr size_t kMaxLineLength = 256;

// Sent in place of the "\r" of a "comtest" line under the wrongEchoHandshakes fault: the PC compares each
// echo with the byte it sent, so its handshake ends at the command's last byte and no pattern follows.
constexpr uint8_t kWrongEcho = '#';

const Clock::time_point kStartOfTime = Clock::now();

}  // namespace

bool ParseU32(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

Session::Session(const Options& options, SharedState& shared, int masterFd, int stopFd,
                 const std::atomic<bool>& stopping)
    : options_(options),
      faults_(options.faults),
      shared_(shared),
      fd_(masterFd),
      stopFd_(stopFd),
      stopping_(stopping),
      silent_(options.faults.silent),
      wrongEchoesLeft_(std::max(0, options.faults.wrongEchoHandshakes)),
      rng_(options.faults.seed) {}

void Session::Log(const std::string& line) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStartOfTime).count();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "[%6lld.%03lld] ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  const std::string text = stamp + line;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.log.push_back(text);
  }
  if (options_.logToStderr) std::fprintf(stderr, "torvel-sim %s\n", text.c_str());
}

void Session::WriteFlash(uint32_t at, const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  if (at >= shared_.flash.size()) return;
  n = std::min(n, shared_.flash.size() - at);
  std::copy(data, data + n, shared_.flash.begin() + at);
}

int Session::TransferFormat() const {
  if (options_.transferFormat == 1 || options_.transferFormat == 2) return options_.transferFormat;
  return options_.marker == Marker::None ? 1 : 2;
}

void Session::CountHandshake() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.handshakes;
}

void Session::CountReboot() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.reboots;
}

void Session::CountBurn() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.burns;
}

// ---- the line ----

// Line time: every byte in either direction costs 11 bits (start, 8 data, parity, stop) at paceBaud. One
// clock for both directions, slept off once it runs ahead by more than the sleep granularity, so that
// long streams run at the line's rate and echo exchanges cost two byte times.
void Session::Pace(size_t bytes) {
  if (options_.paceBaud <= 0 || bytes == 0) return;
  const auto byteTime = std::chrono::nanoseconds(11'000'000'000LL / options_.paceBaud);
  const auto now = Clock::now();
  // A clock that fell behind only by oversleeping catches up; after an idle line it starts afresh.
  if (lineClock_ < now - std::chrono::milliseconds(5)) lineClock_ = now;
  lineClock_ += byteTime * static_cast<long long>(bytes);
  if (lineClock_ - now < std::chrono::microseconds(200)) return;
  // In slices, so that Stop() is not held up by a slow line.
  while (!stopping_ && Clock::now() < lineClock_) {
    std::this_thread::sleep_until(std::min(lineClock_, Clock::now() + std::chrono::milliseconds(20)));
  }
}

bool Session::FillInput(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (stopping_) return false;
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) return false;
      waitMs = static_cast<int>(left);
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int r = poll(fds, 2, waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      Log(std::string("poll failed: ") + std::strerror(errno));
      return false;
    }
    if (fds[1].revents != 0 || stopping_) return false;
    if (r == 0) {
      if (timeoutMs >= 0) return false;
      continue;
    }
    uint8_t buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      if (inPos_ == in_.size()) {
        in_.clear();
        inPos_ = 0;
      }
      in_.insert(in_.end(), buffer, buffer + n);
      std::lock_guard<std::mutex> lock(shared_.mutex);
      shared_.received.insert(shared_.received.end(), buffer, buffer + n);
      return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // EIO would mean no slave side is open; we hold one, so this is not expected. Do not spin on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Got Session::Read(uint8_t* byte, int timeoutMs) {
  if (unread_ >= 0) {
    *byte = static_cast<uint8_t>(unread_);
    unread_ = -1;
    return Got::kByte;
  }
  if (inPos_ == in_.size() && !FillInput(timeoutMs)) return stopping_ ? Got::kStopped : Got::kTimeout;
  *byte = in_[inPos_++];
  Pace(1);
  return Got::kByte;
}

Got Session::ReadExact(uint8_t* data, size_t n, int timeoutMs, const char* what) {
  for (size_t i = 0; i < n; ++i) {
    const Got g = Read(data + i, timeoutMs);
    if (g == Got::kStopped) return g;
    if (g == Got::kTimeout) {
      Log(std::string("time-out: ") + std::to_string(i) + " of " + std::to_string(n) + " bytes of " + what +
          " came; back to command mode");
      return g;
    }
  }
  return Got::kByte;
}

void Session::Unread(uint8_t byte) { unread_ = byte; }

bool Session::WriteAll(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (stopping_) return false;
    const ssize_t w = write(fd_, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      Log(std::string("write failed: ") + std::strerror(errno));
      return !stopping_;
    }
    // The slave's input queue is full: the PC is not reading. Wait for room or for Stop().
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0 && errno != EINTR) return false;
    if (fds[1].revents != 0) return false;
  }
  return true;
}

bool Session::Send(const uint8_t* data, size_t n) {
  if (silent_) return !stopping_;
  std::vector<uint8_t> out;
  out.reserve(n);
  const Faults& f = faults_;
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = data[i];
    if (f.dropRate > 0 && unit_(rng_) < f.dropRate) continue;
    if (f.flipRate > 0 && unit_(rng_) < f.flipRate) b ^= static_cast<uint8_t>(1u << (rng_() % 8));
    out.push_back(b);
  }
  if (options_.paceBaud <= 0) return WriteAll(out.data(), out.size());
  // Paced: in small pieces, so the PC sees a stream arriving at the line's rate, not a burst.
  constexpr size_t kPiece = 16;
  for (size_t at = 0; at < out.size(); at += kPiece) {
    const size_t k = std::min(kPiece, out.size() - at);
    if (!WriteAll(out.data() + at, k)) return false;
    Pace(k);
  }
  return !stopping_;
}

bool Session::SendBe32(uint32_t value) {
  uint8_t b[4];
  WriteBe32(b, value);
  return Send(b, 4);
}

bool Session::SendText(const std::string& text) {
  return Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- command mode ----

void Session::Serve(const std::function<void()>& ready) {
  Log(std::string("serving; flash ") + std::to_string(shared_.flash.size()) + " bytes, " +
      std::to_string(WalkChain(shared_.flash).size()) + " chunks, transfer format " +
      std::to_string(TransferFormat()));
  if (options_.flash.size() > shared_.flash.size()) {
    Log("the initial image has " + std::to_string(options_.flash.size()) + " bytes; only the first " +
        std::to_string(shared_.flash.size()) + " are in the flash");
  }
  ready();
  std::string line;
  for (;;) {
    uint8_t b = 0;
    if (Read(&b, -1) != Got::kByte) {
      // Where a PC that gave up mid-command left us: the start of a line it never finished.
      if (!line.empty()) Log("unfinished command line at the end: " + Printable(line));
      return;
    }
    if (line.empty() && b == 'H' && latePackets.open) {
      if (!HandleLatePacket(*this)) return;
      continue;
    }
    if (b == '\r') {
      RunLine(line);
      line.clear();
      if (stopping_) return;
      continue;
    }
    if (!SendByte(b)) return;  // the echo
    if (b == '\n' && line.empty()) continue;  // a terminal's "\r\n": the "\n" starts no command
    line.push_back(static_cast<char>(b));
    if (line.size() > kMaxLineLength) {
      Log("line of more than " + std::to_string(kMaxLineLength) + " bytes without \"\\r\" dropped: " +
          Printable(line.substr(0, 40)) + "...");
      line.clear();
    }
  }
}

namespace {

struct CommandEntry {
  const char* word;
  bool (*handler)(Session&, const Words&);
  // Runs before the echo of the line's "\r": a command without a reply has done its work by the time the
  // PC sees that echo, so whoever watches the counters after it sees them counted.
  bool beforeEcho;
};

const CommandEntry kCommands[] = {
    {"comtest", HandleComtest, false},      {"reboot", HandleReboot, true},
    {"version", HandleVersion, false},      {"address", HandleAddress, false},
    {"move", HandleMove, false},            {"burn", HandleBurn, false},
    {"transfer", HandleTransfer, false},    {"transferraw", HandleTransferRaw, false},
    {"dump", HandleDump, false},
};

Words SplitWords(const std::string& line) {
  Words words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    const size_t end = space == std::string::npos ? line.size() : space;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

}  // namespace

// The line's "\r" has come and is not echoed yet: everything the line does is logged before that echo, so
// the log is complete when the PC sees it.
void Session::RunLine(const std::string& line) {
  if (line.empty()) {
    Log("empty line");
    SendByte('\r');
    return;
  }
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.commands.push_back(line);
  }
  latePackets.open = false;
  if (line.rfind("comtest", 0) == 0 && wrongEchoesLeft_ > 0 && !silent_) {
    --wrongEchoesLeft_;
    Log("command: " + Printable(line) + " -- echoed '#' for its \"\\r\" (fault wrongEchoHandshakes, " +
        std::to_string(wrongEchoesLeft_) + " left); no pattern expected");
    SendByte(kWrongEcho);
    return;
  }
  if (silent_) {
    Log("command: " + Printable(line) + " (silent: not answered)");
    return;
  }
  Log("command: " + Printable(line));
  if (!faults_.silentAfter.empty() && line.rfind(faults_.silentAfter, 0) == 0) {
    Log("silent from now on (fault silentAfter \"" + faults_.silentAfter + "\")");
    SendByte('\r');
    silent_ = true;
    return;
  }
  const Words words = SplitWords(line);
  for (const CommandEntry& e : kCommands) {
    if (words.empty() || words[0] != e.word) continue;
    if (e.beforeEcho) {
      e.handler(*this, words);
      SendByte('\r');
    } else if (SendByte('\r')) {
      e.handler(*this, words);
    }
    return;
  }
  Log("unknown command: " + Printable(line));
  SendByte('\r');
}

// ---- the chunk chain ----

std::vector<uint32_t> WalkChain(const std::vector<uint8_t>& flash) {
  std::vector<uint32_t> positions;
  uint64_t pos = 0;
  while (positions.size() < kMaxChainChunks && pos + 128 <= flash.size()) {
    const uint8_t* h = flash.data() + pos;
    if (ReadBe32(h) == 0xFFFFFFFFu) break;  // erased: no header here
    positions.push_back(static_cast<uint32_t>(pos));
    const uint32_t offset = ReadBe32(h + 8);
    if (offset == 0) break;
    pos += offset;
  }
  return positions;
}

}  // namespace torvel::sim
