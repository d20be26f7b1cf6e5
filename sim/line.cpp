#include "sim/line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "image/bytes.h"

namespace torvel::sim {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

Line::Line(const Options& options, SharedState& shared, Pty& pty, int stopFd, const std::atomic<bool>& stopping)
    : options_(options),
      shared_(shared),
      pty_(pty),
      stopFd_(stopFd),
      stopping_(stopping),
      silent_(options.faults.silent),
      rng_(options.faults.seed) {}

// Line time: every byte in either direction costs 11 bits (start, 8 data, parity, stop) at paceBaud. One
// clock for both directions, slept off once it runs ahead by more than the sleep granularity, so that
// long streams run at the line's rate and echo exchanges cost two byte times.
void Line::Pace(size_t bytes) {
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

bool Line::FillInput(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    if (Ended()) return false;
    int waitMs = -1;
    if (timeoutMs >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left < 0) return false;
      waitMs = static_cast<int>(left);
    }
    pollfd fds[2] = {{pty_.master, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int r = poll(fds, 2, waitMs);
    if (r < 0) {
      if (errno == EINTR) continue;
      shared_.Log(std::string("poll failed: ") + std::strerror(errno));
      return false;
    }
    if (fds[1].revents != 0 || stopping_) return false;
    if (r == 0) {
      if (timeoutMs >= 0) return false;
      continue;
    }
    uint8_t buffer[4096];
    const ssize_t n = read(pty_.master, buffer, sizeof buffer);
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

Got Line::ReadWithin(uint8_t* byte, int timeoutMs) {
  if (unread_ >= 0) {
    *byte = static_cast<uint8_t>(unread_);
    unread_ = -1;
    return Got::kByte;
  }
  if (inPos_ == in_.size() && !FillInput(timeoutMs)) return Ended() ? Got::kStopped : Got::kTimeout;
  *byte = in_[inPos_++];
  Pace(1);
  if (vanishLeft_ > 0 && --vanishLeft_ == 0) {
    Vanish();
    return Got::kStopped;  // taken, but nothing answers it
  }
  return Got::kByte;
}

Got Line::ReadExact(uint8_t* data, size_t n, const char* what) {
  for (size_t i = 0; i < n; ++i) {
    const Got g = Read(data + i);
    if (g == Got::kStopped) return g;
    if (g == Got::kTimeout) {
      shared_.Log(std::string("time-out: ") + std::to_string(i) + " of " + std::to_string(n) + " bytes of " + what +
                  " came; back to command mode");
      return g;
    }
  }
  return Got::kByte;
}

void Line::Unread(uint8_t byte) { unread_ = byte; }

bool Line::WriteAll(const uint8_t* data, size_t n) {
  while (n > 0) {
    if (Ended()) return false;
    const ssize_t w = write(pty_.master, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno != EAGAIN) {
      shared_.Log(std::string("write failed: ") + std::strerror(errno));
      return !Ended();
    }
    // The slave's input queue is full: the PC is not reading. Wait for room or for Stop().
    pollfd fds[2] = {{pty_.master, POLLOUT, 0}, {stopFd_, POLLIN, 0}};
    if (poll(fds, 2, 100) < 0 && errno != EINTR) return false;
    if (fds[1].revents != 0) return false;
  }
  return true;
}

bool Line::Send(const uint8_t* data, size_t n) {
  if (silent_ || !shared_.Answering()) return !Ended();
  std::vector<uint8_t> out;
  out.reserve(n);
  const Faults& f = options_.faults;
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
  return !Ended();
}

bool Line::SendBe32(uint32_t value) {
  uint8_t b[4];
  WriteBe32(b, value);
  return Send(b, 4);
}

bool Line::SendText(const std::string& text) {
  return Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Line::VanishAfter(uint32_t n, const std::string& why) {
  vanishWhy_ = why;
  vanishLeft_ = n;
  if (n == 0) Vanish();
}

void Line::Vanish() {
  vanishLeft_ = 0;
  // Bytes read off the master but not taken never reached this receiver: out of the record too.
  const size_t untaken = in_.size() - inPos_;
  in_.clear();
  inPos_ = 0;
  unread_ = -1;
  {
    std::lock_guard<std::mutex> lock(shared_.mutex);
    shared_.received.resize(shared_.received.size() - std::min(untaken, shared_.received.size()));
    shared_.vanished = true;
  }
  // Every master descriptor must go for the slave side to hang up: this is the only one (no dup, and
  // close-on-exec, so no child process holds a copy). The slave held open is ours and goes too.
  for (int* fd : {&pty_.slave, &pty_.master}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  shared_.Log("vanished (" + vanishWhy_ + "): the pseudo-terminal is closed, nothing more is served");
}

}  // namespace torvel::sim
