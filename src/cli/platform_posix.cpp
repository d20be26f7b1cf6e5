#include "cli/platform.h"

#include <cerrno>
#include <unistd.h>

namespace torvel::cli {

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::string OpenFailureHint(int code) {
  if (code != EACCES) return std::string();
  // Serial devices belong to the group "dialout" on Debian and most other distributions; a new group
  // membership only reaches processes started after the next login.
  return "To use serial devices, add your user to the \"dialout\" group (sudo usermod -aG dialout $USER), "
         "then log out and in again.";
}

}  // namespace torvel::cli
