// The Windows kit's side of the language: the catalogue as the table the build made from torvel_en.ts, and
// the choice kept in the user's registry branch, HKEY_CURRENT_USER\Software\Torvel, value Language ("ar" or
// "en").
#include "kit/language.h"

#include <windows.h>

#include <unordered_map>

#include "kit/catalogue.h"
#include "kit/win32/win32_text.h"

namespace torvel::gui {

namespace {

constexpr wchar_t kProgramKey[] = L"Software\\Torvel";
constexpr wchar_t kLanguageValue[] = L"Language";
constexpr DWORD kLongestCodeBytes = 16 * sizeof(wchar_t);  // "ar", "en"; anything longer is not ours

const std::unordered_map<std::string, std::string>& EnglishTable() {
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    for (const CatalogueEntry& e : CatalogueTable())
      if (!e.english.empty()) t.emplace(e.seed, e.english);
    return t;
  }();
  return table;
}

}  // namespace

std::string EnglishOf(const std::string& seedText) {
  const auto it = EnglishTable().find(seedText);
  return it != EnglishTable().end() ? it->second : seedText;
}

std::optional<Language> RememberedLanguage() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  wchar_t code[kLongestCodeBytes / sizeof(wchar_t) + 1] = {};
  DWORD type = 0;
  DWORD bytes = kLongestCodeBytes;  // one character short of the buffer: the end is always there
  const LONG read = RegQueryValueExW(key, kLanguageValue, nullptr, &type, reinterpret_cast<BYTE*>(code), &bytes);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return LanguageNamed(Utf8(code));
}

bool RememberLanguage(Language language) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::wstring code = Wide(CodeOf(language));
  const LONG written = RegSetValueExW(key, kLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(code.c_str()),
                                      static_cast<DWORD>((code.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

}  // namespace torvel::gui
