#include <windows.h>

#include <string>
#include <vector>

#include "image/compress.h"
#include "image/encoder_process.h"

namespace torvel {

const char* const kEncoderFileName = "lzma.exe";

std::string GetProgramDirectory() {
  // GetModuleFileNameA cuts a path that does not fit and says so only by filling the whole buffer, so the
  // buffer grows until the path fits: no length limit.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) {
      const std::string path(buffer.data(), n);
      const size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    if (buffer.size() >= 32768 * 2) return std::string();  // longer than any path Windows allows
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// Windows splits a command line into arguments by its own rules; a path in double quotes is one argument
// whatever blanks it holds. Paths cannot hold a double quote, so none needs escaping. Plain words (the
// command letter, the switches) go as they are.
std::string Quoted(const std::string& word) {
  const bool plain = !word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                             "0123456789-") == std::string::npos;
  return plain ? word : "\"" + word + "\"";
}

std::string SystemText(DWORD error) {
  char* text = nullptr;
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : std::string();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

}  // namespace

EncoderRun RunEncoder(const std::string& program, const std::vector<std::string>& args, std::string& whyNotStarted) {
  // The program is named apart from the command line, so it is never searched for along the path.
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& arg : args) commandLine += " " + Quoted(arg);
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    whyNotStarted = SystemText(GetLastError());
    return EncoderRun::NotStarted;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 1;
  const BOOL gotCode = GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hProcess);
  return gotCode && exitCode == 0 ? EncoderRun::Ended : EncoderRun::Failed;
}

}  // namespace torvel
