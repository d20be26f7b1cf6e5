/*
 * Turns the pages' '|'-separated description and pattern pairs into FileFilter records, and cuts a
 * trailing "(...)" pattern list off a description. Split keeps empty pieces, so pairing by
 * position stays aligned across blank fields.
 */
#include "kit/file_filter.h"

#include "kit/trimmed.h"

namespace torvel::gui {

namespace {

// Always gives at least one piece: "" gives [""], and "a|" gives ["a", ""].
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = s.find(separator, start);
    parts.push_back(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<FileFilter> ParseFileFilters(const std::string& pairs) {
  const std::vector<std::string> parts = Split(pairs, '|');
  std::vector<FileFilter> filters;
  // Steps two pieces at a time and drops an odd last piece. For example, "Bin (*.bin)|*.bin;
  // *.abs|" splits into three pieces and gives one filter with "*.bin" and "*.abs".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    FileFilter filter{Trimmed(parts[i]), {}};
    for (const std::string& p : Split(parts[i + 1], ';')) {
      std::string pattern = Trimmed(p);
      if (!pattern.empty()) filter.patterns.push_back(std::move(pattern));
    }
    if (filter.description.empty() && filter.patterns.empty()) continue;
    filters.push_back(std::move(filter));
  }
  return filters;
}

std::string DescriptionLabel(const std::string& description) {
  // Only a description ending in ')' is cut, at its last '('.
  if (description.empty() || description.back() != ')') return description;
  const auto open = description.rfind('(');
  if (open == std::string::npos) return description;
  return Trimmed(description.substr(0, open));
}

}  // namespace torvel::gui
