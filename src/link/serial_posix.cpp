// The serial backend on POSIX systems: termios on a device path (a USB adapter, a built-in UART or the
// slave side of a pseudo-terminal). Nothing is ever left pending: every call has finished with the caller's
// buffer when it returns.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "link/line_state_posix.h"
#include "link/serial_port.h"

namespace torvel {

namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

timespec ToTimespec(microseconds d) {
  if (d < microseconds(0)) d = microseconds(0);
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(d.count() / 1000000);
  ts.tv_nsec = static_cast<long>(d.count() % 1000000) * 1000;
  return ts;
}

microseconds Left(Clock::time_point deadline) {
  return std::max(microseconds(0), std::chrono::duration_cast<microseconds>(deadline - Clock::now()));
}

// errno values of a device that has gone: a hung-up terminal (EIO), a removed USB adapter (ENXIO, ENODEV).
bool MeansGone(int code) { return code == EIO || code == ENXIO || code == ENODEV; }

class PosixSerialPort final : public SerialPort {
 public:
  // Takes ownership of fd and of the wake pipe.
  PosixSerialPort(int fd, int wakeRead, int wakeWrite) : fd_(fd), wakeRead_(wakeRead), wakeWrite_(wakeWrite) {}

  ~PosixSerialPort() override {
    ioctl(fd_, TIOCNXCL);  // the exclusive flag outlives this descriptor while others hold the device
    close(fd_);
    close(wakeRead_);
    close(wakeWrite_);
  }

  int Write(const uint8_t* data, int n, microseconds limit) override {
    const Clock::time_point deadline = Clock::now() + limit;
    int done = 0;
    while (done < n && !gone_) {
      const ssize_t r = write(fd_, data + done, static_cast<size_t>(n - done));
      if (r > 0) {
        done += static_cast<int>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && MeansGone(errno)) gone_ = true;
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
      if (Wait(POLLOUT, deadline) != Ready::Yes) break;
    }
    return done;
  }

  int BytesWaiting() override {
    if (gone_) return 0;
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &queued) != 0) {
      if (MeansGone(errno)) gone_ = true;
      return 0;
    }
    return std::max(queued, 0);
  }

  int ReadQueued(uint8_t* buffer, int n) override {
    if (n <= 0 || gone_) return 0;
    for (;;) {
      const ssize_t r = read(fd_, buffer, static_cast<size_t>(n));
      if (r > 0) return static_cast<int>(r);
      // The caller saw bytes queued: a terminal that then reads as end of file has hung up (Linux answers a
      // read on a pseudo-terminal whose other end closed with 0, not EIO).
      if (r == 0) {
        gone_ = true;
        return 0;
      }
      if (errno == EINTR) continue;
      if (MeansGone(errno)) gone_ = true;
      return 0;  // EAGAIN: nothing after all
    }
  }

  bool WaitReadable(microseconds timeout) override {
    return Wait(POLLIN, Clock::now() + timeout) == Ready::Yes;
  }

  bool Gone() const override { return gone_; }

  void Interrupt() override {
    const char token = 1;
    // The pipe stays readable until ClearInterrupt, so a wait that starts later ends at once too. A full
    // pipe already is.
    ssize_t ignored = write(wakeWrite_, &token, 1);
    (void)ignored;
  }

  void ClearInterrupt() override {
    char sink[64];
    while (read(wakeRead_, sink, sizeof sink) > 0) {
    }
  }

 private:
  enum class Ready { Yes, Timeout, Interrupted, Gone };

  // A line that polls readable with nothing queued and no hang-up flag is looked at again after this pause
  // rather than spun on; a device that went away shows up as a hang-up or a failed read within it.
  static constexpr microseconds kRecheck = std::chrono::milliseconds(5);

  // Waits until fd_ is ready for events, the deadline passes, an interrupt comes or the device goes.
  Ready Wait(short events, Clock::time_point deadline) {
    for (;;) {
      if (gone_) return Ready::Gone;
      pollfd fds[2] = {{fd_, events, 0}, {wakeRead_, POLLIN, 0}};
      const timespec ts = ToTimespec(Left(deadline));
      const int r = ppoll(fds, 2, &ts, nullptr);
      if (r < 0) {
        if (errno == EINTR) continue;
        return Ready::Timeout;
      }
      if (fds[1].revents != 0) return Ready::Interrupted;
      if (r == 0) return Ready::Timeout;
      const short got = fds[0].revents;
      // Bytes still queued are taken first, even from a line that has just hung up.
      if ((got & events) != 0 && (events != POLLIN || BytesWaiting() > 0)) return Ready::Yes;
      if ((got & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        gone_ = true;
        return Ready::Gone;
      }
      if (PauseUntil(std::min(deadline, Clock::now() + kRecheck)) == Ready::Interrupted) return Ready::Interrupted;
      if (Clock::now() >= deadline) return Ready::Timeout;
    }
  }

  // Sleeps until the deadline unless an interrupt comes first.
  Ready PauseUntil(Clock::time_point deadline) {
    for (;;) {
      pollfd wake{wakeRead_, POLLIN, 0};
      const timespec ts = ToTimespec(Left(deadline));
      const int r = ppoll(&wake, 1, &ts, nullptr);
      if (r < 0 && errno == EINTR) continue;
      return r > 0 ? Ready::Interrupted : Ready::Timeout;
    }
  }

  int fd_;
  int wakeRead_;
  int wakeWrite_;
  // Set on the worker's thread, read from any: the device is gone for good.
  std::atomic<bool> gone_{false};
};

// Closes a descriptor on every way out of OpenSerialPort unless it is handed on.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool SetNonBlockingCloseOnExec(int fd) {
  const int fl = fcntl(fd, F_GETFL);
  const int fdfl = fcntl(fd, F_GETFD);
  return fl >= 0 && fdfl >= 0 && fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0 &&
         fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) == 0;
}

std::unique_ptr<SerialPort> Fail(PortOpenError& error, int code) {
  error.code = code;
  error.text = std::strerror(code);
  // A path that names nothing (an adapter's node removed, a dangling link) or a device without its driver.
  error.noDevice = code == ENOENT || code == ENXIO || code == ENODEV;
  return nullptr;
}

}  // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, int baudRate, int parity,
                                           PortOpenError& error) {
  // O_NOCTTY: the port must never become our controlling terminal; O_NONBLOCK: open must not wait for a
  // carrier, and reads and writes never block.
  OwnedFd fd(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return Fail(error, errno);
  // The exclusive flag set below does not hold against root, and a service bench often runs as root: a lock
  // on the device keeps a second program from touching the line (or its settings) while this one uses it.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return Fail(error, errno == EWOULDBLOCK ? EBUSY : errno);
  if (const int code = ApplyLineState(fd.get(), baudRate, parity); code != 0) return Fail(error, code);
  // DTR and RTS held off. A pseudo-terminal (and some adapters) has no modem lines and refuses the call;
  // the data lines work all the same.
  int modemLines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd.get(), TIOCMBIC, &modemLines);

  int wake[2];
  if (pipe(wake) != 0) return Fail(error, errno);
  OwnedFd wakeRead(wake[0]);
  OwnedFd wakeWrite(wake[1]);
  if (!SetNonBlockingCloseOnExec(wakeRead.get()) || !SetNonBlockingCloseOnExec(wakeWrite.get())) {
    return Fail(error, errno);
  }
  // Last, so that no failure above leaves the device marked exclusive; the destructor clears it again.
  if (ioctl(fd.get(), TIOCEXCL) != 0) return Fail(error, errno);
  return std::make_unique<PosixSerialPort>(fd.release(), wakeRead.release(), wakeWrite.release());
}

}  // namespace torvel
