// Creating a temporary exclusively on POSIX: O_CREAT | O_EXCL fails on any name in use, a symbolic link
// included (dangling or not), so the file opened is always the one just made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "image/fresh_file.h"
#include "image/write_all.h"

namespace torvel {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask, as for any file a program creates

}  // namespace

bool WriteAll(NativeFile fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

NewFile WriteNewFile(const std::string& path, const uint8_t* data, size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return errno == EEXIST ? NewFile::NameTaken : NewFile::CannotCreate;
  // A full disk may show only at the close: a file cut short would burn a truncated image.
  const bool written = WriteAll(fd, data, n);
  if (::close(fd) != 0 || !written) {
    ::unlink(path.c_str());
    return NewFile::CannotWrite;
  }
  return NewFile::Written;
}

}  // namespace torvel
