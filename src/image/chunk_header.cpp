/*
 * Decodes the 128-byte chunk header into a ChunkHeader, turns its text fields into strings fit to
 * show, and checks the rules each header must keep. DecodeText copies a 16-byte field up to its
 * first zero into a zeroed HeaderText, and TextOf reads it back up to that zero. ShownText walks
 * the bytes, keeping printable ASCII and the UTF-8 sequences that Utf8SequenceAt accepts, and
 * escapes every other byte.
 */
#include "image/chunk_header.h"

#include <algorithm>
#include <cstring>

#include "image/bytes.h"

namespace torvel {

namespace {

HeaderText DecodeText(const uint8_t* field) {
  HeaderText text{};
  // The search stops at the first zero or after 16 bytes; a field with no zero is copied whole.
  const auto* end = std::find(field, field + text.size(), uint8_t{0});
  std::copy(field, end, text.begin());
  return text;
}

}  // namespace

std::string TextOf(const HeaderText& text) {
  // A text filling all 16 bytes has no zero, so find returns end and all 16 characters are taken.
  return std::string(text.data(), std::find(text.begin(), text.end(), '\0'));
}

namespace {

// Length of the valid UTF-8 sequence at the start of bytes (2 to 4), or 0: no overlong forms, no surrogates,
// nothing above U+10FFFF.
size_t Utf8SequenceAt(std::string_view bytes) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  size_t n = 0;
  // The second-byte range narrows for four leads: E0 from A0 and F0 from 90 shut out overlong
  // forms, ED up to 9F shuts out surrogates, and F4 up to 8F stays at or below U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 could only begin overlong forms, and bytes below C2 or above F4 never lead, so those
  // return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The length is checked before any byte past the first is read; the caller never passes an empty
  // view.
  if (bytes.size() < n || at(1) < low || at(1) > high) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  while (!bytes.empty()) {
    const unsigned char c = static_cast<unsigned char>(bytes[0]);
    // Control bytes and 0x7F fail the printable test and match no UTF-8 lead, so they are escaped:
    // "A\x07" is shown as "A\\x07".
    size_t n = c >= 0x20 && c < 0x7F ? 1 : Utf8SequenceAt(bytes);
    if (n > 0) {
      shown.append(bytes.substr(0, n));
    } else {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0x0F];
      // A bad byte consumes only itself, so the bytes after it are judged on their own: E2 41
      // becomes "\xE2" then "A".
      n = 1;
    }
    bytes.remove_prefix(n);
  }
  return shown;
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

// A last chunk of length 0x1000 has a slot of 0x1010 bytes.
uint32_t SlotSize(const ChunkHeader& h) { return h.offset != 0 ? h.offset : h.length + 16; }

bool HasNoCrc(const ChunkHeader& h) { return h.crc == kNcrc; }

bool OffsetWithinLimit(const ChunkHeader& h) { return h.offset <= kMaxChunkOffset; }

bool CoveredBytesInSlot(const ChunkHeader& h) {
  // Unsigned 32-bit as the walk has always computed it: an offset below 16 wraps and passes this rule.
  return h.offset == 0 || h.length <= h.offset - 16u;
}

// For 0x04FB0100 the top two bytes give 0x04 + 0xFB == 0xFF, so the rule holds.
bool IdComplementHolds(const ChunkHeader& h, bool firstInFile) {
  return firstInFile || ((h.id >> 24) & 0xFF) + ((h.id >> 16) & 0xFF) == 0xFF;
}

}  // namespace torvel
