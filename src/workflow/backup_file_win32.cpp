// The backup's target file on Windows: the image goes to a new temporary file beside the target, reaches the
// disk, and only then replaces the target in one move.
#include <windows.h>

#include <string>

#include "image/write_all.h"
#include "workflow/backup_file.h"

namespace torvel {

namespace {

// The file a symbolic link (or a chain of them) ends at; path itself when it is no link or its file does not
// exist.
std::string FollowLinks(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return path;
  const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return path;
  char final[MAX_PATH * 4] = {};
  const DWORD n = GetFinalPathNameByHandleA(file, final, sizeof final, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(file);
  if (n == 0 || n >= sizeof final) return path;
  return std::string(final, n);
}

// Creates, exclusively, a temporary file in the target's folder (TemporaryNames); its handle and name, or
// INVALID_HANDLE_VALUE. flags: FILE_FLAG_DELETE_ON_CLOSE for a probe that must never stay.
HANDLE CreateTemporary(const std::string& target, std::string& name, DWORD flags) {
  TemporaryNames names(target, "abcdefghijklmnopqrstuvwxyz0123456789");  // names are not case-sensitive here
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    name = names.Next();
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool TargetWritable(const std::string& path) {
  const std::string target = FollowLinks(path);
  const DWORD attributes = GetFileAttributesA(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    // Appending access only: an existing file is left exactly as it was.
    const HANDLE file = CreateFileA(target.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;  // not a device such as NUL or a COM port
    CloseHandle(file);
    return onDisk;
  }
  const DWORD why = GetLastError();
  if (why != ERROR_FILE_NOT_FOUND) return false;
  // A new name: the folder must take a file. The probe goes when it is closed, so a backup that fails later
  // leaves no empty target behind.
  std::string probe;
  const HANDLE file = CreateTemporary(target, probe, FILE_FLAG_DELETE_ON_CLOSE);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n) {
  const std::string target = FollowLinks(path);
  std::string partial;
  const HANDLE file = CreateTemporary(target, partial, 0);
  if (file == INVALID_HANDLE_VALUE) return ReplaceResult::CannotOpen;

  bool ok = WriteAll(file, data, n);
  ok = ok && FlushFileBuffers(file);
  ok = CloseHandle(file) && ok;
  // A read-only target refuses the move and stays as it was.
  ok = ok && MoveFileExA(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    DeleteFileA(partial.c_str());
    return ReplaceResult::CannotWrite;
  }
  return ReplaceResult::Done;
}

}  // namespace torvel
