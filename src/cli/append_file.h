#pragma once
// A file that is only ever added to, one whole record at a time, by any number of torvel-cli processes at
// once (the station's --log): created if missing, never truncated; each Append is one write at the end of
// the file (O_APPEND; FILE_APPEND_DATA on Windows, where the system moves to the end for every write), so
// records of several writers never interleave, and is flushed to the disk before it returns, so that a power
// cut loses at most the record being written. append_file_posix.cpp, append_file_win32.cpp.
#include <cstdint>
#include <string>

namespace torvel::cli {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // False with the system's reason in why when path cannot be opened for appending.
  bool Open(const std::string& path, std::string& why);
  bool IsOpen() const { return handle_ != kNone; }
  // Writes text at the end in one write and flushes it to the disk. False with the system's reason.
  bool Append(const std::string& text, std::string& why);

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a descriptor, or a HANDLE
};

}  // namespace torvel::cli
