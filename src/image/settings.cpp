#include "image/settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "image/file_length.h"

namespace torvel {

namespace {

using Iter = std::vector<uint8_t>::const_iterator;

constexpr std::string_view kKeyTransferFormat = "[TRANSFER_FORMAT2]:";
constexpr std::string_view kKeyIncludeBoot = "[Include_Boot]:";
constexpr std::string_view kKeyZip = "[Zip]:";
constexpr std::string_view kKeyMasked = "[Chunk_Masked]:";

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

Iter SkipBlanks(Iter at, Iter end) {
  while (at != end && IsBlank(*at)) ++at;
  return at;
}

// Where the value after the first occurrence of key begins; false when the key is not in the file.
bool FindKey(const std::vector<uint8_t>& bytes, std::string_view key, Iter& value) {
  const auto found = std::search(bytes.begin(), bytes.end(), key.begin(), key.end(),
                                 [](uint8_t b, char k) { return b == static_cast<uint8_t>(k); });
  if (found == bytes.end()) return false;
  value = found + static_cast<std::ptrdiff_t>(key.size());
  return true;
}

// A key with no byte after its colon counts as missing: its value would have to be read past the file.
bool FindValue(const std::vector<uint8_t>& bytes, std::string_view key, Iter& value) {
  return FindKey(bytes, key, value) && value != bytes.end();
}

// Decimal as the C conversion to a 32-bit long reads it: blanks, a sign, digits up to the first other byte;
// no digits give 0, a value out of range saturates.
int32_t ParseDecimal(Iter at, Iter end) {
  at = SkipBlanks(at, end);
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // Magnitude limit: 2^31 - 1, or 2^31 when negative.
  const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  uint32_t magnitude = 0;
  bool saturated = false;
  for (; at != end && *at >= '0' && *at <= '9'; ++at) {
    const uint32_t digit = *at - '0';
    if (saturated || magnitude > (limit - digit) / 10) {
      saturated = true;
      continue;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (saturated) magnitude = limit;
  return negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
}

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Hexadecimal as the C conversion to a 32-bit unsigned long reads it: blanks, a sign ("-" negates modulo
// 2^32), an optional 0x or 0X, hex digits of either case; no digits give 0; a value beyond 32 bits gives
// 0xFFFFFFFF whatever the sign.
uint32_t ParseHex(Iter at, Iter end) {
  at = SkipBlanks(at, end);
  bool negative = false;
  if (at != end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // "0x" counts as a prefix only when a hex digit follows; otherwise the 0 is the number.
  if (end - at >= 3 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && IsHexDigit(at[2])) at += 2;
  uint32_t value = 0;
  bool overflow = false;
  for (; at != end && IsHexDigit(*at); ++at) {
    if (value > 0x0FFFFFFFu) overflow = true;
    value = (value << 4) | HexValue(*at);
  }
  if (overflow) return std::numeric_limits<uint32_t>::max();
  return negative ? 0u - value : value;
}

// After the last comma: an id that lost its comma ("E3000010" ending the file or its line) counts like the
// others. It must stand as a number of its own (blanks, an optional sign and 0x, hex digits, then a blank or
// the end of the file), so that text which merely follows the list (another key, a note) is still ignored.
bool TrailingId(Iter at, Iter end) {
  at = SkipBlanks(at, end);
  if (at != end && (*at == '+' || *at == '-')) ++at;
  if (end - at >= 3 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X') && IsHexDigit(at[2])) at += 2;
  if (at == end || !IsHexDigit(*at)) return false;
  while (at != end && IsHexDigit(*at)) ++at;
  return at == end || IsBlank(*at);
}

bool AddMask(Iter from, Iter to, TransferSettings& settings) {
  if (settings.maskedCount >= kMaxMaskedIds) return false;
  settings.maskedIds[static_cast<size_t>(settings.maskedCount++)] = ParseHex(from, to);
  return true;
}

// The list after "[Chunk_Masked]:" runs to the end of the file: every comma ends a token, wherever it stands.
// The byte right after the colon is never a separator. Two commas in a row, or more ids than there is room
// for, refuse the file: a mask that is silently dropped would list a chunk (the boot loader, say) that must
// never be chosen. Blanks around an id are ignored.
bool ParseMaskedList(Iter s, Iter end, TransferSettings& settings) {
  if (s == end) return true;
  for (Iter q = s + 1; q != end; ++q) {
    if (*q != ',') continue;
    if (q == s) return false;
    if (!AddMask(s, q, settings)) return false;
    s = q + 1;
  }
  return !TrailingId(s, end) || AddMask(s, end, settings);
}

}  // namespace

bool TransferSettings::IsMasked(uint32_t id) const {
  const int32_t count = std::clamp<int32_t>(maskedCount, 0, kMaxMaskedIds);
  return std::find(maskedIds.begin(), maskedIds.begin() + count, id) != maskedIds.begin() + count;
}

bool ParseSettings(const std::vector<uint8_t>& bytes, TransferSettings& settings) {
  const Iter end = bytes.end();
  settings.zip = false;

  Iter value;
  if (!FindValue(bytes, kKeyTransferFormat, value)) return false;
  // Kept as read even when refused: the fields set before a failure keep their new values.
  settings.transferFormat = static_cast<TransferFormat>(ParseDecimal(value, end));
  if (settings.transferFormat != TransferFormat::Plain && settings.transferFormat != TransferFormat::Packeted)
    return false;

  if (!FindValue(bytes, kKeyIncludeBoot, value)) return false;
  settings.includeBoot = ParseDecimal(value, end);

  if (FindValue(bytes, kKeyZip, value) && ParseDecimal(value, end) == 1) settings.zip = true;

  settings.maskedCount = 0;
  // Unlike the other keys, the list key may end the file: the list is then empty.
  if (!FindKey(bytes, kKeyMasked, value)) return false;
  return ParseMaskedList(value, end, settings);
}

bool ReadSettingsFile(const std::string& path, TransferSettings& settings) {
  std::vector<uint8_t> bytes;
  return ReadRegularFile(path, bytes) && ParseSettings(bytes, settings);
}

}  // namespace torvel
