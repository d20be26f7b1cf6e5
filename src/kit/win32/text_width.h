#pragma once
// How wide a control's text is drawn, in pixels, with the control's own font.
#include <windows.h>

#include <string>

namespace torvel::gui {

// Letters of a right-to-left script join into other shapes than they have alone, and only the shaping engine
// knows the joined run's width: such a text is measured shaped (Uniscribe, with the system's font fallback),
// any other as the font's extent. `centred`: the control centres its text by the font's extent (push
// buttons), which some systems take from the letters alone, so the wider of the two counts.
int DrawnTextWidth(HWND control, const std::wstring& text, bool centred);

}  // namespace torvel::gui
