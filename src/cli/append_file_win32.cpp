#include <windows.h>

#include <string>

#include "cli/append_file.h"

namespace torvel::cli {

namespace {

std::string SystemText(DWORD code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                 sizeof text, nullptr);
  std::string out(text, n);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  return out.empty() ? "error " + std::to_string(code) : out;
}

HANDLE HandleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

AppendFile::~AppendFile() {
  if (handle_ != kNone) CloseHandle(HandleOf(handle_));
}

bool AppendFile::Open(const std::string& path, std::string& why) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end of the file, whoever else writes.
  // The path as the command line gave it, in the system's code page, as every other file torvel-cli opens.
  const HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    why = SystemText(GetLastError());
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

bool AppendFile::Append(const std::string& text, std::string& why) {
  DWORD written = 0;
  if (!WriteFile(HandleOf(handle_), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    why = written == 0 ? SystemText(GetLastError()) : "the disk took only part of the record";
    return false;
  }
  if (!FlushFileBuffers(HandleOf(handle_))) {
    why = SystemText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace torvel::cli
