// Creating a temporary exclusively on Windows: CREATE_NEW fails on any name in use, a symbolic link or
// junction included, so the file opened is always the one just made.
#include <windows.h>

#include <algorithm>

#include "image/fresh_file.h"
#include "image/write_all.h"

namespace torvel {

namespace {

constexpr size_t kWritePiece = 1 << 20;  // WriteFile takes at most a DWORD a call; 1 MiB keeps each call short

}  // namespace

bool WriteAll(NativeFile file, const uint8_t* data, size_t n) {
  while (n > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(n, kWritePiece));
    DWORD done = 0;
    if (!WriteFile(file, data, piece, &done, nullptr) || done == 0) return false;
    data += done;
    n -= done;
  }
  return true;
}

NewFile WriteNewFile(const std::string& path, const uint8_t* data, size_t n) {
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD why = GetLastError();
    return why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? NewFile::NameTaken : NewFile::CannotCreate;
  }
  const bool written = WriteAll(file, data, n);
  if (!CloseHandle(file) || !written) {
    DeleteFileA(path.c_str());
    return NewFile::CannotWrite;
  }
  return NewFile::Written;
}

}  // namespace torvel
