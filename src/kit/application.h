#pragma once
// The program around the windows: the kit's set-up before the first window and its tear-down after the
// last. The thread that calls RunApplication becomes the window thread.
#include <functional>

namespace torvel::gui {

// Sets the kit up, runs body (which shows the program's windows and returns when they have closed) and
// returns the program's exit status. Where no window can be shown (no display), says so in one line on
// stderr and returns 1 without running body.
int RunApplication(int argc, char** argv, const std::function<void()>& body);

}  // namespace torvel::gui
