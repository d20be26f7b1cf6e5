/*
 * POSIX side of AppendFile: Open keeps an O_APPEND descriptor in handle_, and the destructor
 * closes it. Append puts each record out in a single write, retried only when a signal interrupts
 * it before anything is written, then calls fdatasync.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/append_file.h"

namespace torvel::cli {

AppendFile::~AppendFile() {
  if (handle_ != kNone) ::close(static_cast<int>(handle_));
}

bool AppendFile::Open(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

bool AppendFile::Append(const std::string& text, std::string& why) {
  const int fd = static_cast<int>(handle_);
  ssize_t n;
  do {
    n = ::write(fd, text.data(), text.size());
  } while (n < 0 && errno == EINTR);
  // A record written in part is not retried: a second write could land after another process's record.
  if (n != static_cast<ssize_t>(text.size())) {
    why = n < 0 ? std::strerror(errno) : "the disk took only part of the record";
    return false;
  }
  // fdatasync flushes the file's data, and the size change needed to read it back, before the
  // record counts as written.
  if (::fdatasync(fd) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace torvel::cli
