/*
 * Cuts blanks and tabs from both ends; an empty or all-blank string gives empty.
 */
#include "kit/trimmed.h"

namespace torvel::gui {

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace torvel::gui
