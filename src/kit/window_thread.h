#pragma once
// The thread that owns the windows, as each kit knows it (kit/qt, kit/win32).
#include <functional>

namespace torvel::gui {

// True on the thread that runs the windows' message loop.
bool OnWindowThread();
// Queues call to run on the window thread and returns at once. Any thread.
void PostToWindowThread(std::function<void()> call);

}  // namespace torvel::gui
