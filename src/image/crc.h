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

// The 256-entry table behind CrcUpdate. Its contents are fixed, so it is filled once, before main() runs;
// BuildCrcTable may be called again at any time and writes the same values.
extern std::array<uint32_t, 256> CrcTable;

// Bit at a time; only BuildCrcTable needs it.
uint32_t CrcBitwise(uint32_t crc, const uint8_t* data, uint32_t len);

void BuildCrcTable();

// Table-driven, a byte at a time. len of 0 or less returns crc unchanged. Chains: the result over two pieces
// equals the result over their concatenation.
uint32_t CrcUpdate(uint32_t crc, const uint8_t* data, int32_t len);

// A new checksum over one piece (CrcUpdate from kCrcInit), for pieces of any size.
uint32_t Crc32Mpeg2(const uint8_t* data, size_t len);

}  // namespace torvel
