#pragma once
// The few calls torvel-cli needs that differ between POSIX and Windows; platform_posix.cpp and
// platform_win32.cpp are picked by the build.
#include <cstdio>
#include <ctime>
#include <string>

namespace torvel::cli {

// True when stream is an interactive terminal (live progress bars), false for pipes and files.
bool IsTerminal(std::FILE* stream);
// The terminal's width in columns, or 0 when it cannot be told.
int TerminalColumns(std::FILE* stream);
// Makes the terminal obey cursor movement and erasing escapes (ANSI); false when it cannot (an old Windows
// console), so that rows cannot be drawn again in place there.
bool EnableCursorControl(std::FILE* stream);

// Local wall-clock time of t.
std::tm LocalTime(std::time_t t);

// True when the two names the user gave open one device: equal names, or on POSIX two paths to one device
// (a /dev/serial/by-id link and the tty it points to); on Windows "com3", "COM3" and "\\.\COM3".
bool SameDevice(const std::string& a, const std::string& b);

// A line telling the user how to get past an open failure with the system's error code, or "" when there is
// nothing to add to the system's own reason.
std::string OpenFailureHint(int code);

}  // namespace torvel::cli
