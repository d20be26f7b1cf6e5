// How much processor the link burns while it waits for echoes: 1000 single-byte echo exchanges with the
// virtual receiver, timed on the wall clock and on the calling thread's own CPU clock (getrusage). A wait
// that sleeps in poll() costs a small fraction of the wall time; a spinning wait would cost nearly all of it.
#include <sys/resource.h>

#include <chrono>
#include <string>

#include "bench.h"
#include "link/serial_link.h"
#include "protocol/handshake.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEchoes = 1000;
constexpr int kEchoTries = 100000;  // the handshake command's 0.5 s an echo

double CpuMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// paceBaud 0: the receiver answers at once; otherwise every byte takes its time on a line of that rate.
void Measure(torvel::bench::Table& table, int paceBaud, const std::string& label) {
  torvel::sim::Options options;
  options.paceBaud = paceBaud;
  torvel::sim::Simulator sim(options);
  std::string error;
  if (!sim.Start(&error)) return table.Fail("simulator: " + error);
  torvel::CSerialLink link;
  if (!link.Open(sim.DevicePath(), 115200, torvel::kParityEven)) {
    return table.Fail("open " + sim.DevicePath() + ": " + link.LastOpenError());
  }

  // Handshake texts over and over: the receiver echoes them and answers nothing else.
  const std::string text = std::string("comtest 10\r") + torvel::kTestPattern;
  const double threadBefore = CpuMs(RUSAGE_THREAD);
  const double processBefore = CpuMs(RUSAGE_SELF);
  const Clock::time_point start = Clock::now();
  int echoed = 0;
  while (echoed < kEchoes) {
    const uint8_t byte = static_cast<uint8_t>(text[static_cast<size_t>(echoed) % text.size()]);
    if (!link.SendEchoedTimed(&byte, 1, kEchoTries)) break;
    ++echoed;
  }
  const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const double threadMs = CpuMs(RUSAGE_THREAD) - threadBefore;
  const double processMs = CpuMs(RUSAGE_SELF) - processBefore;
  link.Close();
  sim.Stop();
  if (echoed < kEchoes) {
    return table.Fail(label + ": echo " + std::to_string(echoed + 1) + " did not come back");
  }

  table.Row(label + ": wall time for 1000 echoes", wallMs, "ms", 1);
  table.Row(label + ": wall time per echo", wallMs * 1000.0 / kEchoes, "us", 1);
  table.Row(label + ": link thread CPU (user+sys)", threadMs, "ms", 1);
  table.Row(label + ": link thread CPU / wall", wallMs > 0 ? 100.0 * threadMs / wallMs : 0, "%", 1);
  table.Row(label + ": whole process CPU, receiver included", processMs, "ms", 1);
}

}  // namespace

TORVEL_BENCHMARK(echo_wait) {
  Measure(table, 0, "immediate receiver");
  Measure(table, 115200, "paced at 115200 bit/s");
  Measure(table, 9600, "paced at 9600 bit/s");
}
