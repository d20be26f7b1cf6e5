// A flashing station's figures (torvel-cli --wait, --repeat), through the station's own waits and the
// connect road as torvel-cli runs them:
//   catch time: from the moment a waiting receiver is switched on (torvel-sim's power switch) to the first
//     byte of the command after the probes (the information query, when the connect road reports it); the
//     probe's pace bounds it: a try that found the line silent costs its echo wait (0.5 s) and 100 ms, and a
//     caught receiver is probed once more by the road itself
//   32 stations waiting at once, no receiver switched on: the PC side's CPU time (the waiting threads,
//     getrusage RUSAGE_THREAD) over the wall time; the waits sleep in poll() between the probe's bytes
// --quick: fewer catches and a shorter wait.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "cli/station.h"
#include "sim/simulator.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kQueryText[] = "Get Flash Chunk Information";  // the road reports it just before "version -r"

// Notes when the connect road is about to send the information query.
class QueryClock : public torvel::Frontend {
 public:
  void ShowMessage(const torvel::Message&) override {}
  void OnStep(torvel::Step) override {}
  void OnProgress(const torvel::Progress&) override {}
  void OnStatus(torvel::StatusKind, const std::string& text) override {
    if (text == kQueryText && !queried) queried = Clock::now();
  }
  std::optional<Clock::time_point> queried;
};

torvel::sim::Options SwitchedOff() {
  torvel::sim::Options options;
  options.startAfterMs = 24 * 3600 * 1000;  // off until the bench switches it on
  return options;
}

// One catch: a station waits on a receiver that is off, which is switched on after delayMs. Seconds from the
// switch to the information query; negative when the station did not catch it.
double CatchOnce(int delayMs) {
  torvel::test::SimLink receiver(SwitchedOff());
  if (!receiver.Ok()) return -1;
  torvel::Session& session = receiver.Session();
  session.link.Close();
  std::atomic<bool> caught{false};
  QueryClock ui;
  std::thread station([&] {
    const auto say = [](const std::string&) {};
    if (torvel::cli::WaitForReceiver(session.link, session.port, say) != torvel::cli::StationWait::Done) return;
    caught = torvel::ConnectWorker(session, ui).outcome == torvel::Outcome::Done;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
  const Clock::time_point on = Clock::now();
  receiver.Sim().SwitchOn();
  station.join();
  if (!caught || !ui.queried) return -1;
  return std::chrono::duration<double>(*ui.queried - on).count();
}

}  // namespace

TORVEL_BENCHMARK(station_catch) {
  const int catches = torvel::bench::Quick() ? 3 : 12;
  // Switched on at moments spread over the probe's cycle, so that the worst phase is met.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delay(500, 1100);
  double worst = 0, sum = 0;
  for (int i = 0; i < catches; ++i) {
    const double seconds = CatchOnce(delay(rng));
    if (seconds < 0) return table.Fail("the station did not catch the receiver");
    worst = std::max(worst, seconds);
    sum += seconds;
  }
  const std::string label = std::to_string(catches) + " catches";
  table.Row(label + ": switched on to the first byte of the command, mean", sum / catches, "s", 2);
  table.Row(label + ": switched on to the first byte of the command, worst (aim <= 1 s)", worst, "s", 2);
}

TORVEL_BENCHMARK(station_waiting) {
  constexpr size_t kStations = 32;
  const double waitSeconds = torvel::bench::Quick() ? 2 : 10;
  std::vector<std::unique_ptr<torvel::test::SimLink>> receivers;
  for (size_t i = 0; i < kStations; ++i) {
    receivers.push_back(std::make_unique<torvel::test::SimLink>(SwitchedOff()));
    if (!receivers.back()->Ok()) return table.Fail("the receivers did not start");
    receivers.back()->Session().link.Close();
  }
  std::vector<double> cpu(kStations, 0);
  std::atomic<int> unexpected{0};
  std::vector<std::thread> stations;
  const Clock::time_point start = Clock::now();
  for (size_t i = 0; i < kStations; ++i) {
    stations.emplace_back([&, i] {
      torvel::Session& session = receivers[i]->Session();
      const double before = torvel::bench::ThreadCpuSeconds();
      const auto say = [](const std::string&) {};
      if (torvel::cli::WaitForReceiver(session.link, session.port, say) != torvel::cli::StationWait::Stopped)
        ++unexpected;
      cpu[i] = torvel::bench::ThreadCpuSeconds() - before;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
  for (const auto& receiver : receivers) receiver->Session().link.RequestStop();
  for (std::thread& station : stations) station.join();
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  if (unexpected != 0) return table.Fail("a waiting station ended otherwise than by the stop");
  double total = 0;
  for (double c : cpu) total += c;
  table.Row("32 stations waiting " + std::to_string(static_cast<int>(waitSeconds)) +
                " s: PC CPU / wall (aim <= 0.01 of a core)",
            total / wall, "", 4);
}
