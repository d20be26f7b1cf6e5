/*
 * Widens one label, check box or button of a laid-out dialog to the width its text needs, and
 * returns every control's new rectangle in the input's order. Room comes from the dialog area less
 * kTextFitMargin and from any group box around the control, stopping short of the controls beside
 * it on its row. Buttons split the growth between both sides while the others grow only rightward,
 * and what free room cannot give is won by pushing the row's later controls right together.
 */
#include "kit/text_fit.h"

#include <algorithm>

namespace torvel::gui {
namespace {

// Spans share a row only when they overlap by at least a pixel; rectangles that merely touch,
// one's bottom equal to the other's top, do not.
bool SharesRows(const PixelRect& a, const PixelRect& b) { return a.top < b.bottom && b.top < a.bottom; }

bool Encloses(const PixelRect& outer, const PixelRect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Grows(ControlKind kind) {
  return kind == ControlKind::Static || kind == ControlKind::CheckBox || kind == ControlKind::Button ||
         kind == ControlKind::DefButton;
}

bool BesideOnTheRight(const PixelRect& other, const PixelRect& control) {
  return SharesRows(other, control) && other.left >= control.right;
}
bool BesideOnTheLeft(const PixelRect& other, const PixelRect& control) {
  return SharesRows(other, control) && other.right <= control.left;
}
bool IsGroupAround(const PlacedControl& other, const PixelRect& control) {
  return other.kind == ControlKind::Group && Encloses(other.rect, control);
}

// Whether controls[i] comes after controls[index] on its row: beside it on the right, not the group around it.
bool AfterOnItsRow(const std::vector<PlacedControl>& controls, std::size_t i, std::size_t index) {
  const PixelRect& control = controls[index].rect;
  return i != index && !IsGroupAround(controls[i], control) && BesideOnTheRight(controls[i].rect, control);
}

// The leftmost and rightmost columns a control may reach.
struct Room {
  int left;
  int right;
};

// Inside the dialog and the group box around the control.
Room ContainerRoom(const std::vector<PlacedControl>& controls, std::size_t index, const PixelRect& area) {
  const PixelRect& control = controls[index].rect;
  Room room{area.left + kTextFitMargin, area.right - kTextFitMargin};
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // With nested group boxes each one tightens the bounds, so the innermost limits win.
    if (i == index || !IsGroupAround(controls[i], control)) continue;
    room.left = std::max(room.left, controls[i].rect.left + kTextFitMargin);
    room.right = std::min(room.right, controls[i].rect.right - kTextFitMargin);
  }
  return room;
}

// Also without covering the controls beside it.
Room FreeRoom(const std::vector<PlacedControl>& controls, std::size_t index, const PixelRect& area) {
  const PixelRect& control = controls[index].rect;
  Room room = ContainerRoom(controls, index, area);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (i == index || IsGroupAround(controls[i], control)) continue;
    const PixelRect& other = controls[i].rect;
    // Bounds from neighbours keep the margin to them; a group box enclosing the control limits it
    // through ContainerRoom instead.
    if (BesideOnTheRight(other, control)) room.right = std::min(room.right, other.left - kTextFitMargin);
    if (BesideOnTheLeft(other, control)) room.left = std::max(room.left, other.right + kTextFitMargin);
  }
  // A template that already crowds a control closer than the margin keeps it where it is.
  room.left = std::min(room.left, control.left);
  room.right = std::max(room.right, control.right);
  return room;
}

// How far the controls after the one at `index` on its row can move right together, up to `wanted`.
int RowPush(const std::vector<PlacedControl>& controls, std::size_t index, int wanted, const PixelRect& area) {
  int push = wanted;
  bool any = false;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (!AfterOnItsRow(controls, i, index)) continue;
    // A group box after the control on its row stops any push at all.
    if (controls[i].kind == ControlKind::Group) return 0;
    any = true;
    push = std::min(push, ContainerRoom(controls, i, area).right - controls[i].rect.right);
  }
  // A following control already past its container's bound would make push negative, hence the
  // clamp; with no controls after it, nothing moves.
  return any ? std::max(push, 0) : 0;
}

}  // namespace

std::vector<PixelRect> FitTextWidth(const std::vector<PlacedControl>& controls, std::size_t index,
                                    int neededWidth, const PixelRect& area) {
  std::vector<PixelRect> places;
  places.reserve(controls.size());
  for (const PlacedControl& c : controls) places.push_back(c.rect);
  // An out-of-range index or a kind that does not grow returns the places unchanged.
  if (index >= controls.size() || !Grows(controls[index].kind)) return places;
  const PixelRect control = controls[index].rect;
  const int missing = neededWidth - (control.right - control.left);
  if (missing <= 0) return places;

  const Room room = FreeRoom(controls, index, area);
  const bool button = controls[index].kind == ControlKind::Button || controls[index].kind == ControlKind::DefButton;
  // Labels and check boxes keep their left edge, so only buttons may take room leftward.
  const int freeLeft = button ? control.left - room.left : 0;
  const int freeRight = room.right - control.right;
  // Halves first, then the rest: missing 10, freeLeft 20, freeRight 2 gives toLeft 5, toRight
  // min(5, 2) = 2, then toLeft min(8, 20) = 8, so the unused right share moves left.
  int toLeft = std::min(missing / 2, freeLeft);
  int toRight = std::min(missing - toLeft, freeRight);
  toLeft = std::min(missing - toRight, freeLeft);

  // Whatever both sides could not supply is asked of the row after the control; any shortfall
  // beyond that leaves the control narrower than needed.
  const int push = RowPush(controls, index, missing - toLeft - toRight, area);
  if (push > 0) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
      if (!AfterOnItsRow(controls, i, index)) continue;
      places[i].left += push;
      places[i].right += push;
    }
    // The control's right edge follows the pushed controls, keeping its gap to them.
    toRight += push;
  }
  places[index].left -= toLeft;
  places[index].right += toRight;
  return places;
}

}  // namespace torvel::gui
