// One image into eight receivers at once, each on a line paced at 115200 bit/s (8E1), through the roads as
// torvel-cli runs them: one session and worker thread per receiver. Each receiver's update time against one
// receiver updated alone, and the PC side's CPU time (the workers' threads, getrusage RUSAGE_THREAD; the
// virtual receivers run on threads of their own and are not counted) over the wall time of all eight.
// --quick: a 256 KiB image instead of 2 MiB.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench.h"
#include "image/prepared_images.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr size_t kReceivers = 8;

uint32_t ImageBytes() { return torvel::bench::Quick() ? 256 * 1024 : 2 * 1024 * 1024 - 64 * 1024; }
std::string Label() { return std::to_string(ImageBytes() / 1024) + " KiB"; }

struct Update {
  double wall = -1;  // seconds; negative: it failed
  double cpu = 0;
  std::string log;
};

// Updates every receiver at once with the image at path; one result per receiver.
std::vector<Update> UpdateAtOnce(size_t count, const std::string& path) {
  std::vector<std::unique_ptr<torvel::test::SimLink>> receivers;
  for (size_t i = 0; i < count; ++i) {
    torvel::sim::Options options;
    options.paceBaud = kBaud;
    options.marker = torvel::sim::Marker::V21;  // no compression: the line carries the image itself
    receivers.push_back(std::make_unique<torvel::test::SimLink>(options));
    if (!receivers.back()->Ok()) return {};
  }
  torvel::PreparedImages images;
  std::vector<Update> updates(count);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < count; ++i) {
    workers.emplace_back([&, i] {
      torvel::Session& session = receivers[i]->Session();
      session.link.Close();  // the road opens its port itself, as after a connect
      torvel::test::RecordingFrontend ui;
      torvel::DownloadChoice choice;
      choice.updateAll = true;
      choice.includeBoot = true;  // the whole image from address 0: no chunk table needed
      choice.imagePath = path;
      choice.images = &images;
      const double cpuBefore = torvel::bench::ThreadCpuSeconds();
      const Clock::time_point start = Clock::now();
      const torvel::DownloadResult result = torvel::DownloadWorker(session, choice, ui);
      updates[i].cpu = torvel::bench::ThreadCpuSeconds() - cpuBefore;
      if (result.outcome == torvel::Outcome::Done)
        updates[i].wall = std::chrono::duration<double>(Clock::now() - start).count();
      updates[i].log = receivers[i]->Sim().Log();
    });
  }
  for (std::thread& worker : workers) worker.join();
  return updates;
}

}  // namespace

TORVEL_BENCHMARK(paced_eight_receivers) {
  char path[] = "/tmp/torvel-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return table.Fail("no scratch file");
  std::vector<uint8_t> bytes(ImageBytes());
  uint32_t x = 0x9E3779B9;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!written) return table.Fail("no scratch file");

  const std::vector<Update> alone = UpdateAtOnce(1, path);
  const Clock::time_point eightStart = Clock::now();
  const std::vector<Update> eight = UpdateAtOnce(kReceivers, path);
  const double eightWall = std::chrono::duration<double>(Clock::now() - eightStart).count();
  std::remove(path);
  if (alone.size() != 1 || alone[0].wall < 0) return table.Fail("the update alone failed");
  if (eight.size() != kReceivers) return table.Fail("the receivers did not start");
  double slowest = 0, cpu = 0;
  for (const Update& u : eight) {
    if (u.wall < 0) return table.Fail("an update of the eight failed\n" + u.log);
    slowest = std::max(slowest, u.wall);
    cpu += u.cpu;
  }
  table.Row(Label() + " whole image, one receiver alone: time", alone[0].wall, "s", 1);
  table.Row(Label() + " the same into 8 at once: slowest receiver's time", slowest, "s", 1);
  table.Row(Label() + " 8 at once: worst receiver's rate / alone (aim >= 0.98)", alone[0].wall / slowest, "", 3);
  table.Row(Label() + " 8 at once: PC CPU (all workers) / wall (aim <= 0.02 of a core)", cpu / eightWall, "", 4);
}
