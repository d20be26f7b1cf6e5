#include "cli/platform.h"

#include <io.h>
#include <windows.h>

namespace torvel::cli {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::string OpenFailureHint(int code) {
  // Windows gives ERROR_ACCESS_DENIED when another program holds the port.
  if (code != ERROR_ACCESS_DENIED) return std::string();
  return "Another program may be using the port: close it and try again.";
}

}  // namespace torvel::cli
