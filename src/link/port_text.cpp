/*
 * Text helpers for the port decoders. CleanPortText walks its input one UTF-8 sequence at a time
 * through Utf8Length, turns controls into blanks and bad bytes into U+FFFD, stops at a byte bound,
 * then trims. ParseHex16 reads one four-digit id. NaturalLess orders names through NaturalCompare,
 * which compares digit runs by value, and breaks ties by byte order.
 */
#include "link/port_text.h"

#include <algorithm>
#include <cctype>

namespace torvel {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (overlong forms, surrogates and values past U+10FFFF
// are not well formed), or 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  size_t n = 0;
  // The second byte's range starts as any continuation byte and narrows for the leads that could
  // encode an overlong form (E0, F0), a surrogate (ED) or a value past U+10FFFF (F4); for example
  // ED A0 80 fails because A0 is above 9F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // Leads C0 and C1 could only give overlong two-byte forms; they fall through to 0, as do F5..FF
  // and stray continuation bytes.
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
  // A sequence cut short by the end of the text is not well formed.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

bool IsBlank(char c) { return c == ' '; }

}  // namespace

std::string CleanPortText(const std::string& text) {
  static const std::string kReplacement = "\xEF\xBF\xBD";
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    std::string piece;
    if (n == 0) {
      piece = kReplacement;
      // Only the one bad byte is replaced, so a good sequence right after it survives: "\xFF" "A"
      // gives U+FFFD then "A".
      i += 1;
    } else if (n == 1) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      piece = std::string(1, c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
      i += 1;
    } else {
      // C1 controls (U+0080..U+009F) are read as commands by some terminals too.
      const bool c1 = n == 2 && static_cast<unsigned char>(text[i]) == 0xC2 &&
                      static_cast<unsigned char>(text[i + 1]) < 0xA0;
      piece = c1 ? std::string(" ") : text.substr(i, n);
      i += n;
    }
    // Whole pieces only, so a sequence is never split; the result can end up to two bytes short of
    // the bound.
    if (out.size() + piece.size() > kPortTextMostBytes) break;
    out += piece;
  }
  // Trimming comes after the bound, so the result never exceeds it; controls are blanks by now, so
  // leading tabs and newlines go as well.
  const auto first = std::find_if_not(out.begin(), out.end(), IsBlank);
  const auto last = std::find_if_not(out.rbegin(), out.rend(), IsBlank).base();
  return first < last ? std::string(first, last) : std::string();
}

std::optional<uint16_t> ParseHex16(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // "0403\n" passes; "403" and "04030" do not.
  if (end - begin != 4) return std::nullopt;
  uint16_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // 'F' gives 'f' - 'a' + 10 = 15; four digits always fit in 16 bits.
    const int digit = c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    value = static_cast<uint16_t>(value * 16 + digit);
  }
  return value;
}

namespace {

// -1, 0 or 1 as a comes before, alongside or after b in natural order ("ttyS02" alongside "ttyS2").
int NaturalCompare(const std::string& a, const std::string& b) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      size_t ei = i;
      size_t ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::string da = a.substr(i, ei - i);
      std::string db = b.substr(j, ej - j);
      // A run of only zeros becomes empty, so "00" and "0" compare alongside.
      da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
      db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
      // Without leading zeros, the longer run is the larger number: "2" against "10" gives -1.
      if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
      if (da != db) return da < db ? -1 : 1;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
      ++i;
      ++j;
    }
  }
  // When one name runs out, the one with less left comes first, so "ttyS" sorts before "ttyS1".
  const size_t restA = a.size() - i;
  const size_t restB = b.size() - j;
  return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
  const int order = NaturalCompare(a, b);
  // Names alongside each other keep a strict order, so that equal names end up next to each other.
  return order != 0 ? order < 0 : a < b;
}

}  // namespace torvel
