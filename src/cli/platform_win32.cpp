/*
 * Windows versions of the console and port helpers. They detect a terminal and its width through
 * the console handle behind a C stream, turn on virtual terminal processing for escapes, and give
 * local time. They also compare port names without case or the device prefix, and give a hint for
 * access denied.
 */
#include "cli/platform.h"

#include <io.h>
#include <cctype>
#include <windows.h>

namespace torvel::cli {

bool IsTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

namespace {

// _get_osfhandle gives the Win32 handle behind the C runtime's descriptor.
HANDLE ConsoleOf(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

}  // namespace

int TerminalColumns(std::FILE* stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(ConsoleOf(stream), &info)) return 0;
  // The visible window's width, not the buffer's: Left 0 and Right 119 give 120.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool EnableCursorControl(std::FILE* stream) {
  constexpr DWORD kVirtualTerminalProcessing = 0x0004;  // Windows 10 and later
  DWORD mode = 0;
  const HANDLE console = ConsoleOf(stream);
  // OR keeps the console's other mode bits; GetConsoleMode fails, and so false is returned, when
  // the stream is not a console.
  return GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | kVirtualTerminalProcessing);
}

std::tm LocalTime(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

namespace {

std::string PortName(std::string name) {
  const std::string prefix = "\\\\.\\";
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  // Strips the device prefix and upper-cases, so "\\.\com3" and "com3" both become "COM3".
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace

bool SameDevice(const std::string& a, const std::string& b) { return PortName(a) == PortName(b); }

std::string OpenFailureHint(int code) {
  // Windows gives ERROR_ACCESS_DENIED when another program holds the port.
  if (code != ERROR_ACCESS_DENIED) return std::string();
  return "Another program may be using the port: close it and try again.";
}

}  // namespace torvel::cli
