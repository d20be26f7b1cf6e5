#include "workflow/backup_file.h"

#include <cerrno>
#include <fcntl.h>
#include <libgen.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace torvel {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask, as for any file a program creates

// Writes all n bytes, going on after short writes and interrupted calls.
bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// The rename is only durable once the folder's entry is on disk too. Best effort: some file systems refuse
// fsync on a folder, and the image itself is already safe by then.
void SyncFolderOf(const std::string& path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  const int dir = ::open(::dirname(copy.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

}  // namespace

bool TargetWritable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n) {
  const std::string partial = path + kPartialSuffix;
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return ReplaceResult::CannotOpen;

  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) ::fchmod(fd, target.st_mode & 07777);

  bool ok = WriteAll(fd, data, n);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(partial.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(partial.c_str());
    return ReplaceResult::CannotWrite;
  }
  SyncFolderOf(path);
  return ReplaceResult::Done;
}

}  // namespace torvel
