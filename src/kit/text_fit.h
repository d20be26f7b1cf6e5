#pragma once
// Where a dialog's controls go when one control's text, in the font this machine gives it, needs more room
// than the template's dialog units left: the templates were laid out with one font, and another machine's
// dialog font, or a fallback font for Arabic or Chinese letters, may be wider. Each kit measures the text;
// this decides the places, in the dialog's pixels.
#include <cstddef>
#include <vector>

#include "kit/dialog_template.h"

namespace torvel::gui {

struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;  // one past the last column
  int bottom = 0;
};

struct PlacedControl {
  ControlKind kind = ControlKind::Static;
  PixelRect rect;
};

// Room kept between a widened or moved control and what stops it, in pixels.
inline constexpr int kTextFitMargin = 2;

// The places of `controls` (a dialog's controls where they stand now, hidden ones too since they are shown
// in place) once the one at `index` has `neededWidth` pixels where it can:
// - Labels and check boxes grow to the right, buttons on both sides alike, into the free room beside them:
//   up to the next control that shares some of their rows, the group box around them, the dialog's `area`.
//   A button that one side stops takes the rest from the other.
// - What free room cannot give, the controls after it on its row give by moving right together, as far as
//   the last of them can go; a row with a group box after the control does not move.
// Nothing shrinks and nothing moves up or down; controls overlapping in the template stay as they are.
std::vector<PixelRect> FitTextWidth(const std::vector<PlacedControl>& controls, std::size_t index,
                                    int neededWidth, const PixelRect& area);

}  // namespace torvel::gui
