#pragma once
// CRC-32/MPEG-2: polynomial 0x04C11DB7, register preset 0xFFFFFFFF, most significant bit first, no reflection,
// no final inversion. A checksum that travels with data follows it, most significant byte first, so the CRC of
// data followed by its own checksum is 0.
#include <array>
#include <cstddef>
#include <cstdint>

namespace torvel {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr uint32_t kCrcInit = 0xFFFFFFFF;

// Bit at a time: what the table is built from, and a reference for it.
constexpr uint32_t CrcBitwise(uint32_t crc, const uint8_t* data, uint32_t len) {
  for (uint32_t i = 0; i < len; ++i) {
    crc ^= uint32_t{data[i]} << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
  }
  return crc;
}

constexpr std::array<uint32_t, 256> BuildCrcTable() {
  std::array<uint32_t, 256> table{};
  const uint8_t zero[1] = {0};
  for (uint32_t i = 0; i < 256; ++i) table[i] = CrcBitwise(i << 24, zero, 1);
  return table;
}

// The 256-entry table behind CrcUpdate: a constant, built by the compiler, so any number of threads (one per
// receiver) may read it at once.
inline constexpr std::array<uint32_t, 256> CrcTable = BuildCrcTable();

// Table-driven, a byte at a time. len of 0 or less returns crc unchanged. Chains: the result over two pieces
// equals the result over their concatenation.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, int32_t len);

// A new checksum over one piece (CrcUpdate from kCrcInit), for pieces of any size.
uint32_t Crc32Mpeg2(const uint8_t* data, size_t len);

}  // namespace torvel
