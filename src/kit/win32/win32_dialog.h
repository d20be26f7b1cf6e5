#pragma once
// The Windows kit's side of DialogControls: the window handles behind a dialog.
#include <windows.h>

#include "kit/dialog_controls.h"

namespace torvel::gui {

// The dialog's own window; nullptr for nullptr.
HWND HandleOf(const DialogControls* dialog);

}  // namespace torvel::gui
