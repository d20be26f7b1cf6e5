/*
 * Flash writes, the transfer-format choice and the counters, each change made under SharedState's
 * mutex so snapshot calls on other threads see whole values; WalkChain follows chunk headers
 * through a flash image.
 */
#include "sim/receiver.h"

#include <algorithm>

#include "image/bytes.h"

namespace torvel::sim {

Receiver::Receiver(const Options& options, SharedState& shared) : options_(options), shared_(shared) {}

void Receiver::WriteFlash(uint32_t at, const uint8_t* data, size_t n) {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  if (at >= shared_.flash.size()) return;
  // Clamped to the flash end: in a 0x200000-byte flash, 32 bytes at 0x1FFFF0 write only 16.
  n = std::min(n, shared_.flash.size() - at);
  std::copy(data, data + n, shared_.flash.begin() + at);
}

int Receiver::TransferFormat() const {
  if (options_.transferFormat == 1 || options_.transferFormat == 2) return options_.transferFormat;
  // Any other option value, 0 included, follows the marker.
  return options_.marker == Marker::None ? 1 : 2;
}

void Receiver::CountHandshake() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.handshakes;
}

void Receiver::CountReboot() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.reboots;
}

void Receiver::CountBurn() {
  std::lock_guard<std::mutex> lock(shared_.mutex);
  ++shared_.burns;
}

std::vector<uint32_t> WalkChain(const std::vector<uint8_t>& flash) {
  std::vector<uint32_t> positions;
  uint64_t pos = 0;
  // pos is 64-bit, so adding a large offset cannot wrap back to an earlier header.
  while (positions.size() < kMaxChainChunks && pos + 128 <= flash.size()) {
    const uint8_t* h = flash.data() + pos;
    if (ReadBe32(h) == 0xFFFFFFFFu) break;  // erased: no header here
    positions.push_back(static_cast<uint32_t>(pos));
    // Bytes 8..11 hold the distance to the next header: 0x400 at offset 0 leads to a header at
    // 0x400.
    const uint32_t offset = ReadBe32(h + 8);
    if (offset == 0) break;
    pos += offset;
  }
  return positions;
}

}  // namespace torvel::sim
