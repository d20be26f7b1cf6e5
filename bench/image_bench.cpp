// The image walk of page 2 (every chunk's checksum read from the file in 1 KiB pieces) on a 2 MiB image, and
// the table-driven CRC-32/MPEG-2 behind it and behind every block on the line.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench.h"
#include "image/crc.h"
#include "image/image_walk.h"
#include "sim/image_builder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Where the checksum goes, so the loop that makes it cannot be left out.
volatile uint32_t crcSink;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A sound chain of exactly 2 MiB: the sample's boot loader (64 KiB slot), a main chunk filling the rest but for
// the last chunk (its header's first 16 bytes, 112 more header bytes and 8 KiB of payload).
std::vector<uint8_t> TwoMiBImage() {
  constexpr uint32_t kLastChunk = 16 + 112 + 0x2000;
  std::vector<torvel::sim::ImageChunk> chunks = torvel::sim::SampleChunks(0x200000 - 0x10000 - kLastChunk, 3);
  // Fill the main chunk's slot with payload so the walk checks nearly every byte.
  chunks[1].payload.resize(chunks[1].slot - 128, 0x5A);
  return torvel::sim::BuildImage(chunks);
}

}  // namespace

TORVEL_BENCHMARK(image_walk_crc) {
  const int rounds = torvel::bench::Quick() ? 3 : 20;
  const std::vector<uint8_t> image = TwoMiBImage();
  char pattern[] = "/tmp/torvel-bench-walk-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return table.Fail("no scratch file");
  close(fd);
  {
    std::ofstream out(pattern, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  bool sound = true;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < rounds; ++i) sound = sound && torvel::WalkImage(pattern).sound;
  const double walk = Seconds(Clock::now() - start) / rounds;
  std::remove(pattern);
  if (!sound) return table.Fail("the 2 MiB sample image did not walk sound");
  const double mib = image.size() / (1024.0 * 1024.0);
  table.Row("image walk of " + std::to_string(image.size() / 1024) + " KiB (file in the page cache): time", walk * 1000,
            "ms", 2);
  table.Row("image walk: throughput", mib / walk * 1.048576, "MB/s", 1);

  // CrcUpdate over 16 MiB (4 MiB quick) in 1 KiB pieces, chained as the walk and the blocks chain it.
  const size_t total = torvel::bench::Quick() ? (4u << 20) : (16u << 20);
  std::vector<uint8_t> data(total);
  for (size_t i = 0; i < total; ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
  uint32_t crc = torvel::kCrcInit;
  const Clock::time_point crcStart = Clock::now();
  for (size_t at = 0; at < total; at += 1024) crc = torvel::CrcUpdate(crc, data.data() + at, 1024);
  const double crcSeconds = Seconds(Clock::now() - crcStart);
  table.Row("CrcUpdate over " + std::to_string(total >> 20) + " MiB: throughput", total / crcSeconds / 1e6, "MB/s", 1);
  crcSink = crc;
}
