#include "image/chunk_header.h"

#include <algorithm>
#include <cstring>

#include "image/bytes.h"

namespace torvel {

namespace {

HeaderText DecodeText(const uint8_t* field) {
  HeaderText text{};
  const auto* end = std::find(field, field + text.size(), uint8_t{0});
  std::copy(field, end, text.begin());
  return text;
}

}  // namespace

std::string TextOf(const HeaderText& text) {
  return std::string(text.data(), std::find(text.begin(), text.end(), '\0'));
}

ChunkHeader DecodeChunkHeader(const uint8_t* bytes) {
  ChunkHeader h;
  h.id = ReadBe32(bytes + 0);
  h.length = ReadBe32(bytes + 4);
  h.offset = ReadBe32(bytes + 8);
  h.crc = ReadBe32(bytes + 12);
  h.name = DecodeText(bytes + 16);
  h.version = DecodeText(bytes + 32);
  h.time = DecodeText(bytes + 48);
  std::memcpy(h.extra.data(), bytes + 64, h.extra.size());
  return h;
}

uint32_t SlotSize(const ChunkHeader& h) { return h.offset != 0 ? h.offset : h.length + 16; }

bool HasNoCrc(const ChunkHeader& h) { return h.crc == kNcrc; }

bool OffsetWithinLimit(const ChunkHeader& h) { return h.offset <= kMaxChunkOffset; }

bool CoveredBytesInSlot(const ChunkHeader& h) {
  // Unsigned 32-bit as the walk has always computed it: an offset below 16 wraps and passes this rule.
  return h.offset == 0 || h.length <= h.offset - 16u;
}

bool IdComplementHolds(const ChunkHeader& h, bool firstInFile) {
  return firstInFile || ((h.id >> 24) & 0xFF) + ((h.id >> 16) & 0xFF) == 0xFF;
}

}  // namespace torvel
