#include "cli/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

namespace torvel::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The write end of the watch's pipe; -1 while no watch is installed. A handler may only do async-signal-safe
// work, so it passes the signal to the watch's thread, which makes the stop request.
std::atomic<int> g_wakeWrite{-1};

extern "C" void OnInterrupt(int sig) {
  const int saved = errno;
  const int fd = g_wakeWrite.load();
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
    // Nothing a handler could do about it.
  }
  errno = saved;
}

}  // namespace

struct InterruptWatch::State {
  int wake[2] = {-1, -1};
  struct sigaction previous[sizeof kSignals / sizeof kSignals[0]] {};
  std::atomic<int> signal{0};
  std::thread watcher;
};

InterruptWatch::InterruptWatch(std::vector<CSerialLink*> links) : state_(std::make_unique<State>()) {
  State& s = *state_;
  if (::pipe(s.wake) != 0) return;
  for (int fd : s.wake) ::fcntl(fd, F_SETFD, FD_CLOEXEC);

  // The thread starts with every signal blocked, so that the handler runs on the thread that talks to the
  // port and interrupts only its waits (which go on after EINTR and then see the stop).
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  s.watcher = std::thread([&s, links] {
    unsigned char byte = 0;
    ssize_t n;
    do {
      n = ::read(s.wake[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1 || byte == 0) return;  // the watch ends
    s.signal = byte;
    for (CSerialLink* link : links) link->RequestStop();
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  g_wakeWrite = s.wake[1];
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;  // the second interrupt takes the default action
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], nullptr, &s.previous[i]);
    // A signal ignored from the start stays ignored (nohup leaves SIGHUP so).
    if (s.previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &action, nullptr);
  }
}

InterruptWatch::~InterruptWatch() {
  State& s = *state_;
  if (!s.watcher.joinable()) return;
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) sigaction(kSignals[i], &s.previous[i], nullptr);
  g_wakeWrite = -1;
  const unsigned char end = 0;
  if (::write(s.wake[1], &end, 1) < 0) {
    // The pipe is empty and open: this cannot fail.
  }
  s.watcher.join();
  ::close(s.wake[0]);
  ::close(s.wake[1]);
}

int InterruptWatch::Signal() const { return state_->signal; }

void EndBySignal(int sig) {
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  _exit(128 + sig);  // only when sig is blocked
}

}  // namespace torvel::cli
