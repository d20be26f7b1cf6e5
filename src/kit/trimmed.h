#pragma once
#include <string>

namespace torvel::gui {

// s without the blanks and tabs at either end: what a user typed into a box, or one field of a list.
std::string Trimmed(const std::string& s);

}  // namespace torvel::gui
