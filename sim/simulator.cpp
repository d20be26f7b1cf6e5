#include "sim/simulator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "sim/command_table.h"

namespace torvel::sim {

struct Simulator::Impl {
  Options options;
  SharedState shared;
  std::string devicePath;
  Pty pty;  // the serving thread's line closes it when it vanishes
  int stopPipe[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::thread thread;
  bool symlinkMade = false;

  void CloseAll() {
    for (int* fd : {&pty.master, &pty.slave, &stopPipe[0], &stopPipe[1]}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
};

namespace {

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

Simulator::Simulator(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (const char* env = std::getenv("TORVEL_SIM_LOG"); env && *env && std::strcmp(env, "0") != 0) {
    impl_->options.logToStderr = true;
  }
  const Options& o = impl_->options;
  impl_->shared.logToStderr = o.logToStderr;
  impl_->shared.flash.assign(o.flashSize, 0xFF);
  std::copy(o.flash.begin(), o.flash.begin() + std::min<size_t>(o.flash.size(), o.flashSize),
            impl_->shared.flash.begin());
}

Simulator::~Simulator() { Stop(); }

bool Simulator::Start(std::string* error) {
  Impl& m = *impl_;
  if (m.thread.joinable()) return true;
  // Close-on-exec throughout: a program started meanwhile (the tests start torvel-cli and the encoder) must
  // not keep a copy of the master, or the PC's side would never hang up when the receiver vanishes.
  m.pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m.pty.master < 0) return Fail(error, "posix_openpt");
  char name[128];
  if (grantpt(m.pty.master) != 0 || unlockpt(m.pty.master) != 0 ||
      ptsname_r(m.pty.master, name, sizeof name) != 0) {
    const bool r = Fail(error, "pseudo-terminal set-up");
    m.CloseAll();
    return r;
  }
  m.devicePath = name;
  m.pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m.pty.slave < 0) {
    const bool r = Fail(error, "open " + m.devicePath);
    m.CloseAll();
    return r;
  }
  // Raw both ways until the PC sets the line up: no echo by the line discipline, no "\r" to "\n" mapping.
  termios tio{};
  if (tcgetattr(m.pty.slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(m.pty.slave, TCSANOW, &tio);
  }
  fcntl(m.pty.master, F_SETFL, fcntl(m.pty.master, F_GETFL) | O_NONBLOCK);
  if (pipe2(m.stopPipe, O_CLOEXEC) != 0) {
    const bool r = Fail(error, "pipe");
    m.CloseAll();
    return r;
  }
  if (!m.options.symlink.empty()) {
    struct stat st {};
    if (lstat(m.options.symlink.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) unlink(m.options.symlink.c_str());
    if (symlink(m.devicePath.c_str(), m.options.symlink.c_str()) != 0) {
      const bool r = Fail(error, "symlink " + m.options.symlink);
      m.CloseAll();
      return r;
    }
    m.symlinkMade = true;
  }
  m.stopping = false;
  if (m.options.startAfterMs > 0) {
    m.shared.SwitchOff(std::chrono::steady_clock::now() + std::chrono::milliseconds(m.options.startAfterMs));
  }
  // Start returns once the thread has run and waits for input. A thread that was created but not yet
  // scheduled would leave the PC's first echo waits (a fraction of a second) to a busy machine's scheduler;
  // a thread that has run and sleeps in poll() is woken at once when a byte comes.
  std::promise<void> ready;
  std::future<void> serving = ready.get_future();
  m.thread = std::thread([&m, &ready] {
    Faults faults = m.options.faults;
    Line line(m.options, m.shared, m.pty, m.stopPipe[0], m.stopping);
    Receiver receiver(m.options, m.shared);
    Session session{m.options, faults, line, receiver, m.shared};
    session.Log("device " + m.devicePath + (m.symlinkMade ? " (link " + m.options.symlink + ")" : ""));
    Serve(session, [&ready] { ready.set_value(); });
    session.Log("stopped");
  });
  serving.wait();
  return true;
}

void Simulator::Stop() {
  Impl& m = *impl_;
  if (m.thread.joinable()) {
    m.stopping = true;
    const char wake = 1;
    if (write(m.stopPipe[1], &wake, 1) < 0) {
      // The flag alone ends the thread within one poll; nothing else to do.
    }
    m.thread.join();
  }
  if (m.symlinkMade) {
    // Only our own link: someone may have replaced it meanwhile.
    char target[256];
    const ssize_t n = readlink(m.options.symlink.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == m.devicePath) unlink(m.options.symlink.c_str());
    m.symlinkMade = false;
  }
  m.CloseAll();
}

void Simulator::SwitchOff() { impl_->shared.SwitchOff(std::chrono::steady_clock::time_point::max()); }

void Simulator::SwitchOn() { impl_->shared.SwitchOn(); }

const std::string& Simulator::DevicePath() const { return impl_->devicePath; }

namespace {

// A copy of what one snapshot call reads, taken under the lock.
template <typename Read>
auto Snapshot(const SharedState& shared, Read read) {
  std::lock_guard<std::mutex> lock(shared.mutex);
  return read(shared);
}

}  // namespace

std::vector<uint8_t> Simulator::Flash() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.flash; });
}

std::vector<std::string> Simulator::Commands() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.commands; });
}

std::vector<uint8_t> Simulator::ReceivedBytes() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.received; });
}

std::string Simulator::Log() const {
  return Snapshot(impl_->shared, [](const SharedState& s) {
    std::string text;
    for (const std::string& line : s.log) text += line + "\n";
    return text;
  });
}

int Simulator::Handshakes() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.handshakes; });
}

int Simulator::Reboots() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.reboots; });
}

int Simulator::Burns() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.burns; });
}

bool Simulator::Vanished() const {
  return Snapshot(impl_->shared, [](const SharedState& s) { return s.vanished; });
}

}  // namespace torvel::sim
