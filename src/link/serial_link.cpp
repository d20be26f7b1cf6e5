#include "link/serial_link.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/serial_port.h"
#include "link/time_source.h"

namespace torvel {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// A write may take 50 ms a byte: at 110 bit/s one byte needs 100 ms on the wire, but the driver's queue of
// several KiB takes it long before that; the bound only catches a line that has stopped taking data.
constexpr int64_t kWriteMsPerByte = 50;
// An echo wait is counted in tries; each try stands for about 5 us, so the protocol's 100000 tries wait
// 0.5 s and its 50000 tries 0.25 s.
constexpr int64_t kEchoTryMicros = 5;
// ReadWait's budget is counted in passes of 10 ms.
constexpr int kPassMs = 10;

// A sped-up echo or write bound still waits at least this long (or its whole real length, if shorter): the
// peer is another thread or process, and on a loaded machine its answer can take a few milliseconds however
// fast the test wants time to run.
constexpr microseconds kSpedUpFloor = milliseconds(100);

microseconds ScaledWithFloor(microseconds d) { return std::max(ScaledTime(d), std::min(d, kSpedUpFloor)); }

}  // namespace

// The silence of one reply wait: since its start or its latest byte. Tells the watch once a second from
// kSilenceNoticeAfterSeconds on, and says when the limit has passed. All in the protocol's clock (scaled).
class CSerialLink::SilenceClock {
 public:
  SilenceClock(int limitSeconds, SilenceWatch* watch)
      : limitSeconds_(limitSeconds), watch_(watch), since_(Clock::now()) {}

  void Heard(Clock::time_point now) {
    since_ = now;
    if (told_ > 0 && watch_ != nullptr) watch_->Silent(0);
    told_ = 0;
  }

  bool LimitReached(Clock::time_point now) {
    const int seconds = static_cast<int>((now - since_) / Second());
    if (watch_ != nullptr && seconds >= kSilenceNoticeAfterSeconds && seconds > told_ &&
        (limitSeconds_ == 0 || seconds < limitSeconds_)) {
      told_ = seconds;
      watch_->Silent(seconds);
    }
    return limitSeconds_ > 0 && now - since_ >= Second() * limitSeconds_;
  }

  // How long until the next notice or the limit, so that a long pass does not sleep past either.
  microseconds UntilNext(Clock::time_point now) const {
    const int next = std::max(told_ + 1, kSilenceNoticeAfterSeconds);
    const Clock::time_point at = since_ + Second() * (limitSeconds_ > 0 ? std::min(next, limitSeconds_) : next);
    return at > now ? std::chrono::duration_cast<microseconds>(at - now) + microseconds(1) : microseconds(1);
  }

 private:
  static microseconds Second() { return std::max(ScaledTime(std::chrono::seconds(1)), microseconds(1)); }

  int limitSeconds_;
  SilenceWatch* watch_;
  Clock::time_point since_;
  int told_ = 0;  // the last second told; 0: this silence has not been told
};

CSerialLink::CSerialLink() = default;

CSerialLink::~CSerialLink() { Close(); }

std::shared_ptr<SerialPort> CSerialLink::Port() const {
  std::lock_guard<std::mutex> lock(portMutex_);
  return port_;
}

bool CSerialLink::Open(const std::string& device, int baudRate, int parity) {
  silent_ = false;  // a receiver that stopped answering is asked again by the road that opens the link
  if (IsOpen()) return true;
  gone_ = false;  // a device that went away may be back; a failed open is told by its own result
  PortOpenError error;
  std::shared_ptr<SerialPort> port = OpenSerialPort(device, baudRate, parity, error);
  if (!port) {
    lastOpenError_ = error.text;
    lastOpenErrorCode_ = error.code == 0 ? -1 : error.code;
    lastOpenFoundNoDevice_ = error.noDevice;
    return false;
  }
  lastOpenError_.clear();
  lastOpenErrorCode_ = 0;
  lastOpenFoundNoDevice_ = false;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    port_ = port;
  }
  // Checked after the port is in place: a RequestStop racing with this either finds the port or is seen here.
  if (stop_) port->Interrupt();
  return true;
}

void CSerialLink::Close() {
  std::shared_ptr<SerialPort> old;
  {
    std::lock_guard<std::mutex> lock(portMutex_);
    old.swap(port_);
  }
  // The device is released when the last wait still holding it returns.
}

bool CSerialLink::IsOpen() const { return Port() != nullptr; }

int CSerialLink::Write(const uint8_t* data, int n) {
  if (stop_ || n <= 0) return 0;
  std::shared_ptr<SerialPort> port = Port();
  if (!port) return 0;
  const int written = port->Write(data, n, ScaledWithFloor(milliseconds(kWriteMsPerByte * n)));
  if (written > 0 && trace_) trace_->Sent(data, written);
  return written;
}

int CSerialLink::Read(uint8_t* buffer, int n) {
  if (stop_ || n <= 0) return 0;
  std::shared_ptr<SerialPort> port = Port();
  if (!port) return 0;
  const int queued = port->BytesWaiting();
  if (queued <= 0) return 0;
  const int got = port->ReadQueued(buffer, std::min(n, queued));
  if (got > 0 && trace_) trace_->Received(buffer, got);
  return got;
}

bool CSerialLink::SendEchoedTimed(const uint8_t* data, int n, int tries) {
  if (stop_ || !IsOpen()) return false;
  for (int i = 0; i < n; ++i) {
    if (Write(data + i, 1) != 1) return false;
    uint8_t echo = 0;
    if (ReadRetry(&echo, 1, tries) != WaitResult::Data) return false;
    if (echo != data[i]) return false;
  }
  return true;
}

bool CSerialLink::SendEchoedTimed(const std::string& text, int tries) {
  return SendEchoedTimed(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), tries);
}

bool CSerialLink::DeviceGone() const {
  if (gone_) return true;
  std::shared_ptr<SerialPort> port = Port();
  if (port && port->Gone()) gone_ = true;
  return gone_;
}

WaitResult CSerialLink::ReadRetry(uint8_t* buffer, int n, int tries) {
  if (stop_) return WaitResult::Stopped;
  if (tries <= 0) return n == 0 ? WaitResult::Data : WaitResult::Timeout;
  if (DeviceGone()) return WaitResult::Gone;
  const Clock::time_point deadline = Clock::now() + ScaledWithFloor(microseconds(kEchoTryMicros * tries));
  for (;;) {
    // Every try reads into the start of the buffer: a short read is not kept, as with counted polls.
    if (Read(buffer, n) == n) return WaitResult::Data;
    if (stop_) return WaitResult::Stopped;
    if (DeviceGone()) return WaitResult::Gone;
    std::shared_ptr<SerialPort> port = Port();
    if (!port) return WaitResult::Timeout;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return WaitResult::Timeout;
    port->WaitReadable(std::chrono::duration_cast<microseconds>(deadline - now) + microseconds(1));
  }
}

WaitResult CSerialLink::ReadWait(uint8_t* buffer, int n, int ms, int* gotOut) {
  int got = 0;
  const WaitResult result = GatherWithin(buffer, n, ms, got);
  if (gotOut != nullptr) *gotOut = got;
  if (result == WaitResult::Silent) silent_ = true;
  return result;
}

WaitResult CSerialLink::GatherWithin(uint8_t* buffer, int n, int ms, int& got) {
  if (stop_) return WaitResult::Stopped;
  if (n > 0 && DeviceGone()) return WaitResult::Gone;
  const int passes = ms / kPassMs;
  SilenceClock silence(silenceLimitSeconds_, silenceWatch_);
  bool silent = false;
  if (passes > 0) {
    const microseconds pass = ScaledTime(milliseconds(kPassMs));
    const Clock::time_point deadline = Clock::now() + pass * passes;
    for (;;) {
      const int k = Read(buffer + got, n - got);
      got += k;
      if (got >= n || stop_ || DeviceGone()) break;
      std::shared_ptr<SerialPort> port = Port();
      if (!port) break;
      const Clock::time_point now = Clock::now();
      if (k > 0) silence.Heard(now);
      if (now >= deadline) break;
      if (silence.LimitReached(now)) {
        silent = true;
        break;
      }
      // A pass ends early when input arrives, so a reply is taken when it comes; the budget stays a time.
      const microseconds left = std::chrono::duration_cast<microseconds>(deadline - now) + microseconds(1);
      port->WaitReadable(std::min({pass, left, silence.UntilNext(now)}));
    }
  }
  silence.Heard(Clock::now());  // a notice shown ends with the wait
  if (stop_) return WaitResult::Stopped;
  if (got == n) return WaitResult::Data;
  if (silent) return WaitResult::Silent;
  return DeviceGone() ? WaitResult::Gone : WaitResult::Timeout;
}

void CSerialLink::Drain(int pieceSize) {
  if (pieceSize <= 0) return;
  std::vector<uint8_t> scratch(static_cast<size_t>(pieceSize));
  while (Read(scratch.data(), pieceSize) > 0) {
  }
}

std::string CSerialLink::LastOpenError() const { return lastOpenError_; }

int CSerialLink::LastOpenErrorCode() const { return lastOpenErrorCode_; }

void CSerialLink::SetTrace(LinkTrace* trace) { trace_ = trace; }

void CSerialLink::SetSilenceLimit(int seconds) { silenceLimitSeconds_ = std::max(0, seconds); }

int CSerialLink::SilenceLimit() const { return silenceLimitSeconds_; }

void CSerialLink::SetSilenceWatch(SilenceWatch* watch) { silenceWatch_ = watch; }

bool CSerialLink::ReceiverSilent() const { return silent_; }

void CSerialLink::ClearSilent() { silent_ = false; }

void CSerialLink::RequestStop() {
  stop_ = true;
  if (std::shared_ptr<SerialPort> port = Port()) port->Interrupt();
}

void CSerialLink::ClearStop() {
  stop_ = false;
  if (std::shared_ptr<SerialPort> port = Port()) port->ClearInterrupt();
}

bool CSerialLink::StopRequested() const { return stop_; }

}  // namespace torvel
