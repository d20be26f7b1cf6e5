#pragma once
// Test data that no step of the protocol could mistake for another run of it: n bytes that change at every
// place and repeat only after a long stretch; seed tells two runs apart.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvel::test {

inline std::vector<uint8_t> BytePattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

}  // namespace torvel::test
