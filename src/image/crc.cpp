#include "image/crc.h"

#include <limits>

namespace torvel {

std::array<uint32_t, 256> CrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t zero = 0;
    table[i] = CrcBitwise(i << 24, &zero, 1);
  }
  return table;
}();

uint32_t CrcBitwise(uint32_t crc, const uint8_t* data, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    crc ^= uint32_t{data[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
  }
  return crc;
}

void BuildCrcTable() {
  const uint8_t zero = 0;
  for (uint32_t i = 0; i < 256; ++i) CrcTable[i] = CrcBitwise(i << 24, &zero, 1);
}

uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, int32_t len) {
  for (int32_t i = 0; i < len; ++i) crc = (crc << 8) ^ CrcTable[(crc >> 24) ^ data[i]];
  return crc;
}

uint32_t Crc32Mpeg2(const uint8_t* data, size_t len) {
  uint32_t crc = kCrcInit;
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
