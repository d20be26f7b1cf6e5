#include "image/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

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

// 1-based line of a place in the file, counting '\n' before it.
size_t LineOf(const std::vector<uint8_t>& bytes, Iter at) {
  return 1 + static_cast<size_t>(std::count(bytes.begin(), at, static_cast<uint8_t>('\n')));
}

SettingsResult Problem(SettingsProblem problem, std::string_view key, size_t line = 0) {
  SettingsResult result;
  result.problem = problem;
  result.key = std::string(key);
  result.line = line;
  return result;
}

// The text of a value as the user wrote it, for a message: up to its line's end, blanks trimmed, cut short,
// and bytes that are no printable ASCII shown as '?', so that a binary file cannot spoil the terminal.
std::string ShownValue(Iter at, Iter end) {
  constexpr size_t kMostShown = 24;
  std::string shown;
  for (; at != end && *at != '\n' && *at != '\r'; ++at) {
    if (shown.size() == kMostShown) return shown + "...";
    shown += *at >= 0x20 && *at < 0x7F ? static_cast<char>(*at) : '?';
  }
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  const size_t first = shown.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : shown.substr(first);
}

// The list after "[Chunk_Masked]:" runs to the end of the file: every comma ends a token, wherever it stands.
// The byte right after the colon is never a separator. Two commas in a row, or more ids than there is room
// for, refuse the file: a mask that is silently dropped would list a chunk (the boot loader, say) that must
// never be chosen. Blanks around an id are ignored.
SettingsResult ParseMaskedList(const std::vector<uint8_t>& bytes, Iter s, TransferSettings& settings) {
  const Iter end = bytes.end();
  if (s == end) return {};
  for (Iter q = s + 1; q != end; ++q) {
    if (*q != ',') continue;
    if (q == s) return Problem(SettingsProblem::DoubleComma, kKeyMasked, LineOf(bytes, q));
    if (!AddMask(s, q, settings)) return Problem(SettingsProblem::TooManyIds, kKeyMasked, LineOf(bytes, q));
    s = q + 1;
  }
  if (TrailingId(s, end) && !AddMask(s, end, settings)) {
    return Problem(SettingsProblem::TooManyIds, kKeyMasked, LineOf(bytes, SkipBlanks(s, end)));
  }
  return {};
}

// Finds a required key's value: missing when the key is nowhere, no value when it ends the file.
SettingsResult FindRequired(const std::vector<uint8_t>& bytes, std::string_view key, Iter& value) {
  if (!FindKey(bytes, key, value)) return Problem(SettingsProblem::KeyMissing, key);
  if (value == bytes.end()) return Problem(SettingsProblem::NoValue, key, LineOf(bytes, value));
  return {};
}

// The file's bytes, at most kMostSettingsBytes of them: never more is read, whatever the path leads to.
SettingsResult ReadBounded(const std::string& path, std::vector<uint8_t>& bytes) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return Problem(SettingsProblem::NotFound, {});
  // A folder would open for reading on some systems, and a FIFO or /dev/zero would never end.
  if (!ec && status.type() != std::filesystem::file_type::regular) return Problem(SettingsProblem::NotAFile, {});
  SettingsResult unreadable = Problem(SettingsProblem::Unreadable, {});
  if (ec) {
    unreadable.systemText = ec.message();
    return unreadable;
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    unreadable.systemText = std::generic_category().message(errno);
    return unreadable;
  }
  bytes.resize(kMostSettingsBytes + 1);  // one byte more tells a file that is too long
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  bytes.resize(got);
  if (failed) {
    unreadable.systemText = std::generic_category().message(code);
    return unreadable;
  }
  if (got > kMostSettingsBytes) return Problem(SettingsProblem::TooLong, {});
  return {};
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "PATH: " or "PATH, line N: ".
std::string Place(const std::string& path, size_t line) {
  std::error_code ec;
  std::filesystem::path shown = std::filesystem::absolute(path, ec);
  if (ec) shown = path;
  return shown.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ": ";
}

}  // namespace

bool TransferSettings::IsMasked(uint32_t id) const {
  const int32_t count = std::clamp<int32_t>(maskedCount, 0, kMaxMaskedIds);
  return std::find(maskedIds.begin(), maskedIds.begin() + count, id) != maskedIds.begin() + count;
}

SettingsResult ParseSettings(const std::vector<uint8_t>& bytes, TransferSettings& settings) {
  const Iter end = bytes.end();
  settings.zip = false;
  if (bytes.empty()) return Problem(SettingsProblem::Empty, {});

  Iter value;
  if (SettingsResult found = FindRequired(bytes, kKeyTransferFormat, value); !found.Ok()) return found;
  // Kept as read even when refused: the fields set before a failure keep their new values.
  settings.transferFormat = static_cast<TransferFormat>(ParseDecimal(value, end));
  if (settings.transferFormat != TransferFormat::Plain && settings.transferFormat != TransferFormat::Packeted) {
    SettingsResult bad = Problem(SettingsProblem::ValueBad, kKeyTransferFormat, LineOf(bytes, value));
    bad.value = ShownValue(value, end);
    return bad;
  }

  if (SettingsResult found = FindRequired(bytes, kKeyIncludeBoot, value); !found.Ok()) return found;
  settings.includeBoot = ParseDecimal(value, end);

  if (FindValue(bytes, kKeyZip, value) && ParseDecimal(value, end) == 1) settings.zip = true;

  settings.maskedCount = 0;
  // Unlike the other keys, the list key may end the file: the list is then empty.
  if (!FindKey(bytes, kKeyMasked, value)) return Problem(SettingsProblem::KeyMissing, kKeyMasked);
  return ParseMaskedList(bytes, value, settings);
}

SettingsResult ReadSettingsFile(const std::string& path, TransferSettings& settings) {
  std::vector<uint8_t> bytes;
  if (SettingsResult read = ReadBounded(path, bytes); !read.Ok()) return read;
  return ParseSettings(bytes, settings);
}

std::string SettingsFailureText(const std::string& path, const SettingsResult& result) {
  const std::string key = Quoted(result.key);
  std::string why;
  switch (result.problem) {
    case SettingsProblem::None: return std::string();
    case SettingsProblem::NotFound: why = "not found"; break;
    case SettingsProblem::NotAFile: why = "not a file of bytes (a folder, a FIFO or a device)"; break;
    case SettingsProblem::Unreadable: why = "cannot be read: " + result.systemText; break;
    case SettingsProblem::TooLong:
      why = "longer than " + std::to_string(kMostSettingsBytes / 1024) + " KiB, which no settings file is";
      break;
    case SettingsProblem::Empty: why = "empty"; break;
    case SettingsProblem::KeyMissing: why = "the key " + key + " is missing"; break;
    case SettingsProblem::NoValue: why = key + " has no value: the file ends after it"; break;
    case SettingsProblem::ValueBad: why = key + " must be 1 or 2, not " + Quoted(result.value); break;
    case SettingsProblem::DoubleComma: why = "two commas in a row in the " + key + " list"; break;
    case SettingsProblem::TooManyIds:
      why = "more than " + std::to_string(kMaxMaskedIds) + " ids in the " + key + " list";
      break;
  }
  return "Fail to Read setting.txt\n" + Place(path, result.line) + why;
}

}  // namespace torvel
