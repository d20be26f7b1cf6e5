// One image into many receivers at once, each on a line paced at 115200 bit/s (8E1), through the roads as
// torvel-cli runs them: one session and worker thread per receiver. Each receiver's update time against one
// receiver updated alone, and the PC side's CPU time (the workers' threads, getrusage RUSAGE_THREAD; the
// virtual receivers run on threads of their own and are not counted) over the wall time of all of them.
//   paced_eight_receivers: 8 receivers, a 2 MiB image (--quick: 256 KiB)
//   paced_many: 32 receivers, a station's bench flashed at once, a 256 KiB image (--quick: 8 KiB)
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
      choice.force = true;  // the bytes are random, no chunk chain: what is measured is the line, not the walk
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

// count receivers updated at once with an image of imageBytes, against one alone; aims as the rows say.
void UpdateMany(torvel::bench::Table& table, size_t count, uint32_t imageBytes, double rateAim, double cpuAim) {
  const std::string label = std::to_string(imageBytes / 1024) + " KiB";
  const std::string many = std::to_string(count);
  char path[] = "/tmp/torvel-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return table.Fail("no scratch file");
  std::vector<uint8_t> bytes(imageBytes);
  uint32_t x = 0x9E3779B9;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  if (!written) return table.Fail("no scratch file");

  const std::vector<Update> alone = UpdateAtOnce(1, path);
  const Clock::time_point manyStart = Clock::now();
  const std::vector<Update> all = UpdateAtOnce(count, path);
  const double manyWall = std::chrono::duration<double>(Clock::now() - manyStart).count();
  std::remove(path);
  if (alone.size() != 1 || alone[0].wall < 0) return table.Fail("the update alone failed");
  if (all.size() != count) return table.Fail("the receivers did not start");
  double slowest = 0, cpu = 0;
  for (const Update& u : all) {
    if (u.wall < 0) return table.Fail("an update of the " + many + " failed\n" + u.log);
    slowest = std::max(slowest, u.wall);
    cpu += u.cpu;
  }
  char aim[64];
  table.Row(label + " whole image, one receiver alone: time", alone[0].wall, "s", 1);
  table.Row(label + " the same into " + many + " at once: slowest receiver's time", slowest, "s", 1);
  std::snprintf(aim, sizeof aim, "(aim >= %.2f)", rateAim);
  table.Row(label + " " + many + " at once: worst receiver's rate / alone " + aim, alone[0].wall / slowest, "", 3);
  std::snprintf(aim, sizeof aim, "(aim <= %.2f of a core)", cpuAim);
  table.Row(label + " " + many + " at once: PC CPU (all workers) / wall " + aim, cpu / manyWall, "", 4);
}

}  // namespace

TORVEL_BENCHMARK(paced_eight_receivers) {
  UpdateMany(table, 8, torvel::bench::Quick() ? 256 * 1024 : 2 * 1024 * 1024 - 64 * 1024, 0.98, 0.02);
}

TORVEL_BENCHMARK(paced_many) {
  UpdateMany(table, 32, torvel::bench::Quick() ? 8 * 1024 : 256 * 1024, 0.95, 0.05);
}
