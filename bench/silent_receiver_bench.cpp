// How long the connect road takes to tell the user that no receiver answers: a port with a receiver that
// never echoes anything, the real probe (21 handshakes, each waiting out its first echo, then a "\r" and
// 100 ms), in real time, with no speed-up. The same in --quick: it is a real figure and takes seconds.
#include <chrono>
#include <string>

#include "bench.h"
#include "link/time_source.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

TORVEL_BENCHMARK(silent_receiver) {
  torvel::sim::Options options;
  options.faults.silent = true;
  torvel::test::SimLink s(options);
  if (!s.Ok()) return table.Fail(s.Error());
  torvel::SetTimeSpeedup(1);
  torvel::test::RecordingFrontend ui;

  const auto start = std::chrono::steady_clock::now();
  const torvel::ConnectResult result = torvel::ConnectWorker(s.Session(), ui);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result.outcome == torvel::Outcome::Done || ui.Status() != "serial port probe error!") {
    return table.Fail("the probe did not report a silent receiver: \"" + ui.Status() + "\"");
  }
  // 21 x (0.5 s for the first echo + 100 ms) is the probe's own design.
  table.Row("connect to a receiver that never answers: until \"serial port probe error!\"", seconds, "s", 2);
  table.Row("of which the probe's design (21 x (0.5 s echo wait + 0.1 s))", 21 * 0.6, "s", 2);
}
