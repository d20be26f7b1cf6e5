#pragma once
// The few calls torvel-cli needs that differ between POSIX and Windows; platform_posix.cpp and
// platform_win32.cpp are picked by the build.
#include <cstdio>
#include <ctime>
#include <string>

namespace torvel::cli {

// True when stream is an interactive terminal (live progress bars), false for pipes and files.
bool IsTerminal(std::FILE* stream);

// Local wall-clock time of t.
std::tm LocalTime(std::time_t t);

// A line telling the user how to get past an open failure with the system's error code, or "" when there is
// nothing to add to the system's own reason.
std::string OpenFailureHint(int code);

}  // namespace torvel::cli
