#pragma once
// The filters of the open and save dialogs, as the pages give them: "desc |pattern|desc |pattern|" with a
// pattern list separated by ';'. Each kit turns them into its own dialog's syntax.
#include <string>
#include <vector>

namespace torvel::gui {

struct FileFilter {
  std::string description;  // as given, trimmed: "binary File(*.bin)"
  std::vector<std::string> patterns;  // trimmed, in order: "*.abs", "*.bin"
};

// Pairs with neither a description nor a pattern are left out.
std::vector<FileFilter> ParseFileFilters(const std::string& pairs);

// The description without the pattern list it may carry at its end: "binary File(*.bin)" gives
// "binary File". A description without one is returned as it is.
std::string DescriptionLabel(const std::string& description);

}  // namespace torvel::gui
