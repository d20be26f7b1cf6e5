/*
 * Converts chunk ids between 32-bit values and "0x" hexadecimal text; parsing takes either case,
 * and printing always gives eight uppercase digits.
 */
#include "image/chunk_id.h"

#include <cstdio>

namespace torvel {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseChunkId(std::string_view text, uint32_t& id) {
  // Between 3 and 10 characters means "0x" plus one to eight digits, so the shifted value never
  // exceeds 32 bits.
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  uint32_t value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  id = value;
  return true;
}

std::string ChunkIdText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", id);
  return text;
}

}  // namespace torvel
