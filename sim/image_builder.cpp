#include "sim/image_builder.h"

#include <algorithm>

#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"

namespace torvel::sim {

namespace {

void PutText(uint8_t* field, const std::string& text) {
  std::copy_n(text.begin(), std::min<size_t>(text.size(), 16), field);
}

// xorshift32: the same bytes for the same seed on every platform.
std::vector<uint8_t> PseudoRandom(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed ? seed : 0x9E3779B9u;
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

}  // namespace

// A slot smaller than header + payload is kept in the header as given and the chunk is not cut: such
// images serve the tests of the walk's consistency rules.
std::vector<uint8_t> BuildImage(const std::vector<ImageChunk>& chunks) {
  std::vector<uint8_t> image;
  for (const ImageChunk& c : chunks) {
    const size_t start = image.size();
    image.resize(start + kChunkHeaderSize, 0);
    uint8_t* h = image.data() + start;
    WriteBe32(h + 0, c.id);
    WriteBe32(h + 4, static_cast<uint32_t>(kChunkHeaderSize - kCoveredStart + c.payload.size()));
    WriteBe32(h + 8, c.slot);
    PutText(h + 16, c.name);
    PutText(h + 32, c.version);
    image.insert(image.end(), c.payload.begin(), c.payload.end());
    h = image.data() + start;
    const uint32_t crc =
        c.noCrc ? kNcrc : Crc32Mpeg2(h + kCoveredStart, kChunkHeaderSize - kCoveredStart + c.payload.size());
    WriteBe32(h + 12, crc);
    if (c.slot > image.size() - start) image.resize(start + c.slot, 0xFF);
  }
  return image;
}

std::vector<ImageChunk> SampleChunks(uint32_t mainSlot, unsigned seed) {
  // Payloads leave part of each slot erased, so that a dump of the sample has blank packets to send.
  const size_t bootPayload = 0x6000;
  const size_t mainPayload = mainSlot > 0x200 ? (mainSlot - kChunkHeaderSize) * 3 / 4 : 0;
  const size_t lastPayload = 0x2000;
  std::vector<ImageChunk> chunks(3);
  chunks[0] = {kIdBootLoader, "BOOTLOADER", "V1.20", PseudoRandom(bootPayload, seed * 3 + 1), 0x10000, false};
  chunks[1] = {0x03FC0100, "MAINCODE", "V2.05", PseudoRandom(mainPayload, seed * 3 + 2), mainSlot, false};
  chunks[2] = {kIdNoCrcChunk, "DEFAULTDB", "V1.00", PseudoRandom(lastPayload, seed * 3 + 3), 0, true};
  return chunks;
}

std::vector<uint8_t> SampleImage(uint32_t mainSlot, unsigned seed) { return BuildImage(SampleChunks(mainSlot, seed)); }

}  // namespace torvel::sim
