#pragma once
// What the port decoders share: making a text an adapter or the system gave fit to show, and reading its ids.
#include <cstdint>
#include <optional>
#include <string>

namespace torvel {

// text as one line to show and to put in a JSON document: blanks at either end dropped, every control
// character a blank, every byte that is not UTF-8 U+FFFD, and no longer than kPortTextMostBytes. A USB
// adapter's strings are the adapter's own, and a terminal must not take them as commands.
constexpr size_t kPortTextMostBytes = 256;
std::string CleanPortText(const std::string& text);

// Exactly four hexadecimal digits (blanks and a newline around them allowed), as "0403"; none otherwise.
std::optional<uint16_t> ParseHex16(const std::string& text);

// "ttyS2" before "ttyS10", "COM2" before "COM10": runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace torvel
