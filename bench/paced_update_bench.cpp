// A firmware update over a line paced like a real RS-232 line (115200 bit/s, 8E1: 11 bits a byte on the wire)
// against the virtual receiver, through the real serial link and protocol code:
//   paced_raw_stream      "transferraw": payload rate against the line's capacity for the payload (1024 bytes
//                         of every 1028 sent), and the PC side's CPU time per wall second
//   paced_chunk_transfer  "transfer" in format 2: time against its floor, the paced line time of every byte
//                         both ways plus the waits the protocol itself prescribes per block and per command
// CPU is the PC thread's own (getrusage RUSAGE_THREAD): the virtual receiver runs on a thread of its own and
// is not counted.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "image/crc.h"
#include "protocol/raw_transfer.h"
#include "protocol/transfer.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "workflow/image_texts.h"
#include "support/sim_link.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr double kBitsPerByte = 11;  // start, 8 data, even parity, stop
constexpr double kByteSeconds = kBitsPerByte / kBaud;
constexpr uint32_t kBlock = 1024;

uint32_t ImageBytes() { return torvel::bench::Quick() ? 32 * 1024 : 256 * 1024; }
std::string SizeLabel() { return std::to_string(ImageBytes() / 1024) + " KiB"; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A scratch file of pseudo-random bytes, removed with the object.
class ScratchImage {
 public:
  explicit ScratchImage(uint32_t size) {
    char pattern[] = "/tmp/torvel-bench-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return;
    close(fd);
    path_ = pattern;
    std::vector<uint8_t> bytes(size);
    uint32_t x = 0x12345678;
    for (uint8_t& b : bytes) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) path_.clear();
  }
  ~ScratchImage() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Marks the moment the first data block leaves the PC: the stream starts there, after the command.
class FirstBlock : public torvel::LinkTrace {
 public:
  void Sent(const uint8_t*, int n) override {
    if (n >= static_cast<int>(kBlock) / 2 && !seen_) {
      at_ = Clock::now();
      seen_ = true;
    }
  }
  void Received(const uint8_t*, int) override {}
  bool Seen() const { return seen_; }
  Clock::time_point At() const { return at_; }

 private:
  std::atomic<bool> seen_{false};
  Clock::time_point at_{};
};

torvel::sim::Options PacedReceiver() {
  torvel::sim::Options options;
  options.paceBaud = kBaud;
  options.marker = torvel::sim::Marker::V21;  // format 2, no compression
  return options;
}

}  // namespace

TORVEL_BENCHMARK(paced_raw_stream) {
  const uint32_t size = ImageBytes();
  ScratchImage image(size);
  if (image.Path().empty()) return table.Fail("no scratch file");
  torvel::test::SimLink s(PacedReceiver(), kBaud, torvel::kParityEven);
  if (!s.Ok()) return table.Fail(s.Error());
  FirstBlock first;
  s.Link().SetTrace(&first);
  torvel::test::RecordingFrontend ui;
  torvel::PreparedImage prepared;
  if (!torvel::ImageReady(ui, torvel::PrepareWholeImage(image.Path(), false, 0, false, prepared)))
    return table.Fail("no image");

  const double cpuBefore = torvel::bench::ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  const bool ok = torvel::TransferRaw(s.Link(), ui, prepared);
  const Clock::time_point end = Clock::now();
  const double cpu = torvel::bench::ThreadCpuSeconds() - cpuBefore;
  s.Link().SetTrace(nullptr);
  if (!ok || !first.Seen()) return table.Fail("the raw stream did not go through\n" + s.Sim().Log());

  // The line's capacity for payload: 1024 of every 1028 bytes are image, each byte 11 bits long.
  const double capacity = 1.0 / kByteSeconds * kBlock / (kBlock + 4);
  const double stream = Seconds(end - first.At());
  const double whole = Seconds(end - start);
  table.Row(SizeLabel() + " raw stream: time", stream, "s", 2);
  table.Row(SizeLabel() + " raw stream: payload rate", size / stream / 1024, "KiB/s", 2);
  table.Row(SizeLabel() + " raw stream: payload rate / line capacity (target >= 0.95)", size / stream / capacity, "", 3);
  table.Row(SizeLabel() + " raw stream with its command: payload rate / line capacity", size / whole / capacity, "", 3);
  table.Row(SizeLabel() + " raw stream: PC thread CPU / wall (target < 0.02)", cpu / whole, "", 4);
}

TORVEL_BENCHMARK(paced_chunk_transfer) {
  const uint32_t size = ImageBytes();
  ScratchImage image(size);
  if (image.Path().empty()) return table.Fail("no scratch file");
  torvel::test::SimLink s(PacedReceiver(), kBaud, torvel::kParityEven);
  if (!s.Ok()) return table.Fail(s.Error());
  torvel::test::RecordingFrontend ui;

  // One receiver chunk of the image's size, sent from an image file (its bytes as they stand).
  torvel::ReceiverInfo receiver;
  receiver.chunks.resize(1);
  receiver.chunks[0].id = 0x03FC0100;
  receiver.chunks[0].offset = size;
  torvel::ChunkSelection row;
  row.path = image.Path();
  row.byteCount = size;
  row.headerInFile = true;
  torvel::DownloadCounters counters;
  counters.selectedBytes = size;

  const double cpuBefore = torvel::bench::ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  const bool ok = torvel::TransferChunkPacketed(s.Link(), ui, receiver, row, 0, counters);
  const double wall = Seconds(Clock::now() - start);
  const double cpu = torvel::bench::ThreadCpuSeconds() - cpuBefore;
  if (!ok) return table.Fail("the packeted transfer did not go through\n" + s.Sim().Log());

  // The floor. Per block: 'H' + number + CRC (9) and the data + CRC go out, 'C' and 'O' + number + CRC (9)
  // come back, one after another on the line; before its header the PC gives stale input 150 ms to come; the
  // 20 ms after the data runs while the data is still on the line. Per command: "transfer N\r" and every
  // echo, 10 ms after each of the first three pieces and 100 ms before the first block.
  const uint32_t blocks = (size + kBlock - 1) / kBlock;
  const double lineBytes = double(size) + blocks * (9.0 + 4 + 1 + 9);
  const std::string command = "transfer " + std::to_string(size) + "\r";
  const double floor = (lineBytes + 2.0 * command.size()) * kByteSeconds + blocks * 0.150 + 3 * 0.010 + 0.100;
  table.Row(SizeLabel() + " format 2: time", wall, "s", 2);
  table.Row(SizeLabel() + " format 2: floor (line + prescribed waits)", floor, "s", 2);
  table.Row(SizeLabel() + " format 2: of which prescribed waits", blocks * 0.150 + 0.130, "s", 2);
  table.Row(SizeLabel() + " format 2: time / floor (target <= 1.05)", wall / floor, "", 3);
  table.Row(SizeLabel() + " format 2: PC thread CPU / wall", cpu / wall, "", 4);
}
