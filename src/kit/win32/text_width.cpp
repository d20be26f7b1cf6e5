/*
 * Measures text as a control draws it. The control's font is selected into its device context and
 * the plain extent is taken. Only when a right-to-left letter is present is the Uniscribe width
 * after shaping used: it replaces the plain extent, or, for centred text, counts when it is the
 * wider of the two. The old font is put back before the context is released.
 */
#include "kit/win32/text_width.h"

#include <usp10.h>

#include <algorithm>

namespace torvel::gui {
namespace {

bool HasRightToLeftLetters(const std::wstring& text) {
  return std::any_of(text.begin(), text.end(), [](wchar_t c) {
    return (c >= 0x0590 && c <= 0x08FF) ||  // Hebrew, Arabic, Syriac, Thaana and their supplements
           (c >= 0xFB1D && c <= 0xFDFF) ||  // presentation forms
           (c >= 0xFE70 && c <= 0xFEFF);
  });
}

// Gives -1 when analysis fails or gives no size, so the caller keeps the plain extent.
int ShapedWidth(HDC dc, const std::wstring& text) {
  SCRIPT_STRING_ANALYSIS analysis = nullptr;
  const int length = static_cast<int>(text.size());
  // The glyph buffer Uniscribe asks for: one and a half glyphs a character and 16 more.
  if (FAILED(ScriptStringAnalyse(dc, text.c_str(), length, length * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, &analysis)))
    return -1;
  const SIZE* size = ScriptString_pSize(analysis);
  const int width = size != nullptr ? static_cast<int>(size->cx) : -1;
  ScriptStringFree(&analysis);
  return width;
}

}  // namespace

int DrawnTextWidth(HWND control, const std::wstring& text, bool centred) {
  // Empty text is 0 without touching a device context.
  if (text.empty()) return 0;
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  int width = static_cast<int>(extent.cx);
  if (HasRightToLeftLetters(text)) {
    const int shaped = ShapedWidth(dc, text);
    // Extent 40 and shaped 36: centred text keeps 40, any other text 36.
    if (shaped >= 0) width = centred ? std::max(width, shaped) : shaped;
  }
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return width;
}

}  // namespace torvel::gui
