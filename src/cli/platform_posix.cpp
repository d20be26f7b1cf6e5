#include "cli/platform.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvel::cli {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

int TerminalColumns(std::FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

bool EnableCursorControl(std::FILE*) { return true; }  // every terminal emulator in use speaks them

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

bool SameDevice(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat first {};
  struct stat second {};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string OpenFailureHint(int code) {
  if (code != EACCES) return std::string();
  // Serial devices belong to the group "dialout" on Debian and most other distributions; a new group
  // membership only reaches processes started after the next login.
  return "To use serial devices, add your user to the \"dialout\" group (sudo usermod -aG dialout $USER), "
         "then log out and in again.";
}

}  // namespace torvel::cli
