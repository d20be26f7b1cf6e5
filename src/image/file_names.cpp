/*
 * Turns outside text into a single file name by rewriting bytes, or tests a name and rejects it
 * instead; FitForFileName keeps the length, so "a/b c" becomes "a_b_c".
 */
#include "image/file_names.h"

namespace torvel {

std::string FitForFileName(std::string_view text) {
  std::string name(text);
  for (char& c : name) {
    const bool fit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_';
    if (!fit) c = '_';
  }
  return name;
}

bool PlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    // Cast to unsigned so bytes of 0x80 and above are not negative and do not pass as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
    if (std::string_view("/\\:<>\"|?*").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace torvel
