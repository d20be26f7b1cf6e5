#pragma once
// Shared by the protocol's end-to-end tests: time speed-ups that keep echo waits realistic, and a receiver
// table read from the virtual receiver with the real query.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "link/time_source.h"
#include "protocol/version_query.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel::test {

// Pauses and reply budgets divided by factor while it lives; the speed-up before it comes back after it.
class Speedup {
 public:
  explicit Speedup(unsigned factor) : before_(TimeSpeedup()) { SetTimeSpeedup(factor); }
  ~Speedup() { SetTimeSpeedup(before_); }
  Speedup(const Speedup&) = delete;
  Speedup& operator=(const Speedup&) = delete;

 private:
  unsigned before_;
};

// Fast enough for the commands' own pauses (seconds in all); an echo still gets about 60 ms, room for a
// loaded machine.
constexpr unsigned kQuick = 4;
// A 500 s reply budget in half a second.
constexpr unsigned kTimeOut = 1000;

// Runs step with echoes at kQuick, and every wait after the receiver has had its first command line at
// kTimeOut. The speed-up rises at once, inside the pause that follows the command's echo; an echo wait is
// timed when it starts, so the command's last echo keeps its budget.
inline int WithQuickTimeOuts(SimLink& s, const std::function<int()>& step) {
  Speedup speedup(kQuick);
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    while (!done) {
      if (!s.Sim().Commands().empty()) {
        SetTimeSpeedup(kTimeOut);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int result = step();
  done = true;
  watcher.join();
  return result;
}

// The receiver's table as the connect road reads it.
inline ReceiverInfo QueryReceiver(SimLink& s, TransferSettings& transfer) {
  Speedup speedup(kQuick);
  RecordingFrontend ui;
  ReceiverInfo receiver;
  InfoQueryResult query;
  EXPECT_TRUE(QueryReceiverInfo(s.Link(), ui, kConnectQuery, transfer, receiver, query))
      << (ui.MessageTexts().empty() ? "" : ui.MessageTexts()[0]) << "\n" << s.Sim().Log();
  return receiver;
}

}  // namespace torvel::test
