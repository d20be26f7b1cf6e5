#pragma once
// What a user does to a control, done through each kit's own toolkit the way the user's mouse and keys would
// reach it (user_actions_qt.cpp, user_actions_win32.cpp), so that the kit sees what it sees in use.
#include "kit/dialog_controls.h"

namespace torvel::test {

// A mouse click on a button or check box; nothing when it is hidden or disabled.
void UserClicks(gui::DialogControls& dialog, int id);
// The Down arrow key on a combo whose list is closed: its next item.
void UserPressesDown(gui::DialogControls& dialog, int id);
// The control's width on the screen in pixels, to see a text make room for itself.
int WidthOf(gui::DialogControls& dialog, int id);

}  // namespace torvel::test
