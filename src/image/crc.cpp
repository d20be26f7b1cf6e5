/*
 * Table-driven CRC-32/MPEG-2, one byte per step; Crc32Mpeg2 feeds CrcUpdate in pieces.
 */
#include "image/crc.h"

#include <limits>

namespace torvel {

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, int32_t len) {
  for (int32_t i = 0; i < len; ++i) crc = (crc << 8) ^ CrcTable[(crc >> 24) ^ data[i]];
  return crc;
}

uint32_t Crc32Mpeg2(const uint8_t* data, size_t len) {
  uint32_t crc = kCrcInit;
  // CrcUpdate takes an int32_t length, so larger buffers go in INT32_MAX-byte pieces whose chained
  // result equals one pass.
  constexpr size_t kPiece = std::numeric_limits<int32_t>::max();
  while (len > 0) {
    const size_t n = len < kPiece ? len : kPiece;
    crc = CrcUpdate(crc, data, static_cast<int32_t>(n));
    data += n;
    len -= n;
  }
  return crc;
}

}  // namespace torvel
