#pragma once
// The Windows kit's start and end, around the program's windows (RunApplication).
#include <windows.h>

namespace torvel::gui {

// The calling thread becomes the window thread: calls posted from workers run there.
void StartWindowThread();
void StopWindowThread();

// The program's icon (resource 1) at a size in pixels; shared, never destroyed.
HICON ProgramIcon(int size);

}  // namespace torvel::gui
