// What the checks around an update cost and save, on a line paced at 115200 bit/s (8E1, 11 bits a byte)
// against the virtual receiver with a 2 MiB flash, through the roads:
//   paced_changed_only  a whole-image update against --changed-only of the same image, where one chunk of
//                       64 KiB changed (the others are moved inside the receiver, never sent)
//   paced_verify_dump   the read-back of --verify (the packeted dump of the whole flash) against the line's
//                       floor for the bytes it carries both ways; erased flash travels as blank packets
// --quick scales the flash and its chunks down by 8.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/changed_chunks.h"
#include "workflow/read_back.h"
#include "workflow/roads.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr double kByteSeconds = 11.0 / kBaud;

uint32_t Scale() { return torvel::bench::Quick() ? 8 : 1; }
uint32_t FlashBytes() { return 0x200000 / Scale(); }
std::string SizeLabel() { return std::to_string(FlashBytes() / 1024) + " KiB flash"; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<uint8_t> Payload(size_t n, unsigned seed) {
  std::vector<uint8_t> bytes(n);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

// A firmware that fills the flash: boot loader, main code, a 64 KiB application chunk, and a database that
// runs to the end. Payloads fill three quarters of their slots; the rest is erased, as in real images.
std::vector<torvel::sim::ImageChunk> Firmware(unsigned appSeed) {
  const uint32_t s = Scale();
  const uint32_t boot = 0x10000 / s, main = 0x170000 / s, app = 0x10000 / s, db = FlashBytes() - boot - main - app;
  auto chunk = [](uint32_t id, const char* name, uint32_t slot, uint32_t room, unsigned seed) {
    return torvel::sim::ImageChunk{id, name, "V1.00", Payload((room - 128) * 3 / 4, seed), slot, false};
  };
  return {chunk(0xE3000010, "BOOTLOADER", boot, boot, 1), chunk(0x03FC0100, "MAINCODE", main, main, 2),
          chunk(0x01FE0100, "APP", app, app, appSeed), chunk(0x02FD0100, "DATABASE", 0, db, 4)};
}

// Counts the bytes that cross the line both ways.
class ByteCount : public torvel::LinkTrace {
 public:
  void Sent(const uint8_t*, int n) override { bytes_ += static_cast<uint64_t>(n); }
  void Received(const uint8_t*, int n) override { bytes_ += static_cast<uint64_t>(n); }
  uint64_t Bytes() const { return bytes_; }

 private:
  std::atomic<uint64_t> bytes_{0};
};

struct Receiver {
  explicit Receiver(const std::vector<uint8_t>& flash) : link(Options(flash)) {}
  static torvel::sim::Options Options(const std::vector<uint8_t>& flash) {
    torvel::sim::Options options;
    options.paceBaud = kBaud;
    options.marker = torvel::sim::Marker::V21;  // format 2 and the packeted dump, no compression
    options.flash = flash;
    options.flashSize = FlashBytes();
    return options;
  }
  // The connect road, the port closed after it as the front ends leave it.
  bool Connect() {
    const bool ok = torvel::ConnectWorker(link.Session(), ui).outcome == torvel::Outcome::Done;
    link.Session().link.Close();
    return ok;
  }
  torvel::test::SimLink link;
  torvel::test::RecordingFrontend ui;
};

// Connect, then the download road; its wall time, or a negative value when it failed.
double TimedUpdate(const std::vector<uint8_t>& flash, const std::string& image, bool changedOnly, std::string& log) {
  Receiver r(flash);
  if (!r.link.Ok() || !r.Connect()) return -1;
  torvel::DownloadChoice choice;
  if (changedOnly) {
    const torvel::WalkResult walk = torvel::WalkImage(image);
    const torvel::ChunkComparison comparison = torvel::CompareWithReceiver(walk.chunks, r.link.Session().receiver, false);
    choice.updateAll = false;
    choice.selection = torvel::ChangedChunkRows(image, walk.chunks, comparison);
  } else {
    choice.updateAll = true;
    choice.imagePath = image;
  }
  const Clock::time_point start = Clock::now();
  const torvel::DownloadResult result = torvel::DownloadWorker(r.link.Session(), choice, r.ui);
  const double wall = Seconds(Clock::now() - start);
  log = r.link.Sim().Log();
  return result.outcome == torvel::Outcome::Done ? wall : -1;
}

}  // namespace

TORVEL_BENCHMARK(paced_changed_only) {
  char path[] = "/tmp/torvel-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return table.Fail("no scratch file");
  close(fd);
  const std::vector<uint8_t> newImage = torvel::sim::BuildImage(Firmware(5));
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(newImage.data(), 1, newImage.size(), f);
    std::fclose(f);
  }
  const std::vector<uint8_t> oldFlash = torvel::sim::BuildImage(Firmware(3));
  std::string log;
  const double whole = TimedUpdate(oldFlash, path, false, log);
  const double changed = whole < 0 ? -1 : TimedUpdate(oldFlash, path, true, log);
  std::remove(path);
  if (whole < 0 || changed < 0) return table.Fail("an update did not go through\n" + log);
  table.Row(SizeLabel() + ": whole-image update (boot loader kept): time", whole, "s", 1);
  table.Row(SizeLabel() + ": --changed-only, one " + std::to_string(0x40 / Scale()) + " KiB chunk changed: time",
            changed, "s", 1);
  table.Row(SizeLabel() + ": --changed-only / whole (aim <= 0.10)", changed / whole, "", 3);
}

TORVEL_BENCHMARK(paced_verify_dump) {
  Receiver r(torvel::sim::BuildImage(Firmware(3)));
  if (!r.link.Ok() || !r.Connect()) return table.Fail("no connect\n" + r.link.Sim().Log());
  torvel::Session& session = r.link.Session();
  if (!session.link.Open(session.port.device, session.port.baudRate, session.port.parity))
    return table.Fail("the port did not open");
  ByteCount count;
  session.link.SetTrace(&count);
  std::vector<uint8_t> flash;
  const Clock::time_point start = Clock::now();
  const bool ok = torvel::ReadWholeFlash(session, r.ui, flash);
  const double wall = Seconds(Clock::now() - start);
  session.link.SetTrace(nullptr);
  if (!ok || flash.size() != FlashBytes()) return table.Fail("the dump did not go through\n" + r.link.Sim().Log());
  const double floor = static_cast<double>(count.Bytes()) * kByteSeconds;
  // The dump's own pauses: 100 ms before the length, 10 ms before each data packet's checksum (a blank
  // packet has none).
  size_t dataPackets = 0;
  for (size_t at = 0; at < flash.size(); at += 1024) {
    const auto end = flash.begin() + static_cast<std::ptrdiff_t>(std::min(flash.size(), at + 1024));
    if (std::any_of(flash.begin() + static_cast<std::ptrdiff_t>(at), end, [](uint8_t b) { return b != 0xFF; }))
      ++dataPackets;
  }
  const double pauses = 0.100 + static_cast<double>(dataPackets) * 0.010;
  table.Row(SizeLabel() + ": --verify's read-back (packeted dump): time", wall, "s", 1);
  table.Row(SizeLabel() + ": its line floor (bytes both ways at 11 bits)", floor, "s", 1);
  table.Row(SizeLabel() + ": read-back time / line floor (aim <= 1.05)", wall / floor, "", 3);
  table.Row(SizeLabel() + ": the dump's own pauses (10 ms per data packet)", pauses, "s", 1);
  table.Row(SizeLabel() + ": read-back time / (line floor + its pauses)", wall / (floor + pauses), "", 3);
}
