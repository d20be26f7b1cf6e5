#pragma once
// Text at the kit's boundary is UTF-8; Windows takes UTF-16.
#include <string>

namespace torvel::gui {

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

}  // namespace torvel::gui
