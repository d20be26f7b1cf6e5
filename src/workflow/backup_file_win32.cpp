// The backup's target file on Windows: the image goes to path + ".part", reaches the disk, and only then
// replaces the target in one move.
#include <windows.h>

#include <algorithm>

#include "workflow/backup_file.h"

namespace torvel {

namespace {

// WriteFile takes at most a DWORD of bytes a call; 1 MiB pieces keep each call short.
constexpr size_t kWritePiece = 1 << 20;

bool WriteAll(HANDLE file, const uint8_t* data, size_t n) {
  while (n > 0) {
    const DWORD piece = static_cast<DWORD>(std::min(n, kWritePiece));
    DWORD done = 0;
    if (!WriteFile(file, data, piece, &done, nullptr) || done == 0) return false;
    data += done;
    n -= done;
  }
  return true;
}

}  // namespace

bool TargetWritable(const std::string& path) {
  // Appending access only: an existing file is left exactly as it was.
  const HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n) {
  const std::string partial = path + kPartialSuffix;
  const HANDLE file = CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ReplaceResult::CannotOpen;

  bool ok = WriteAll(file, data, n);
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  // A read-only target refuses the move and stays as it was.
  ok = ok && MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    DeleteFileA(partial.c_str());
    return ReplaceResult::CannotWrite;
  }
  return ReplaceResult::Done;
}

}  // namespace torvel
