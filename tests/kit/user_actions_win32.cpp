/*
 * Carries out each user action on Win32 by sending the mouse and key messages straight to the
 * control's window, which is looked up by its id in the dialog's window.
 */
#include <windows.h>

#include "kit/win32/win32_dialog.h"
#include "user_actions.h"

namespace torvel::test {

namespace {
HWND ControlOf(gui::DialogControls& dialog, int id) { return GetDlgItem(gui::HandleOf(&dialog), id); }
}  // namespace

void UserClicks(gui::DialogControls& dialog, int id) {
  HWND control = ControlOf(dialog, id);
  if (!IsWindowVisible(control) || !IsWindowEnabled(control)) return;  // the system gives it no mouse input
  RECT r;
  GetClientRect(control, &r);
  // This is the centre in client coordinates, which is what the button messages expect: a control
  // 100 by 20 pixels wide is hit at (50, 10).
  const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
  SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(control, WM_LBUTTONUP, 0, at);
}

void UserPressesDown(gui::DialogControls& dialog, int id) {
  HWND control = ControlOf(dialog, id);
  SendMessageW(control, WM_KEYDOWN, VK_DOWN, 0);
  SendMessageW(control, WM_KEYUP, VK_DOWN, 0);
}

int WidthOf(gui::DialogControls& dialog, int id) {
  RECT r;
  // The window rectangle includes the control's border, unlike the client rectangle that the
  // clicks use.
  GetWindowRect(ControlOf(dialog, id), &r);
  return r.right - r.left;
}

}  // namespace torvel::test
