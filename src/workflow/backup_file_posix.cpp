#include "workflow/backup_file.h"
#include "image/write_all.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <libgen.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace torvel {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the user's umask, as for any file a program creates
constexpr int kMaxLinks = 40;          // as the kernel's own limit on a chain of symbolic links

std::string FolderOf(const std::string& path) {
  std::vector<char> copy(path.begin(), path.end());
  copy.push_back('\0');
  return ::dirname(copy.data());
}

// The file a chain of symbolic links ends at, also when that file does not exist yet; path itself when it is
// no link. A loop is left to the open that follows, which fails with ELOOP.
std::string FollowLinks(std::string path) {
  for (int depth = 0; depth < kMaxLinks; ++depth) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n <= 0) return path;
    std::string next(target.data(), static_cast<size_t>(n));
    path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
  }
  return path;
}

// Creates, exclusively, a temporary file in the target's folder (TemporaryNames); its descriptor and name,
// or -1.
int CreateTemporary(const std::string& target, std::string& name) {
  TemporaryNames names(target, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    name = names.Next();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The rename is only durable once the folder's entry is on disk too. Best effort: some file systems refuse
// fsync on a folder, and the image itself is already safe by then.
void SyncFolderOf(const std::string& path) {
  const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Holds back the signals that end a program from a terminal while the temporary file exists on this thread.
// torvel-cli takes the first Ctrl-C itself (a stop request), but a second one ends the program at once: held
// here, it comes after the temporary has been renamed or removed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

bool TargetWritable(const std::string& path) {
  const std::string target = FollowLinks(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;  // a folder, a FIFO, a device: no place for a copy
    // Appending, so an existing file is left exactly as it was.
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  if (errno != ENOENT) return false;
  // A new name: the folder must take a file. A temporary proves it and goes at once, so a backup that fails
  // later leaves no empty target behind.
  SignalsHeld held;
  std::string probe;
  const int fd = CreateTemporary(target, probe);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n) {
  const std::string target = FollowLinks(path);
  SignalsHeld held;
  std::string partial;
  const int fd = CreateTemporary(target, partial);
  if (fd < 0) return ReplaceResult::CannotOpen;

  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);

  bool ok = WriteAll(fd, data, n);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(partial.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(partial.c_str());
    return ReplaceResult::CannotWrite;
  }
  SyncFolderOf(target);
  return ReplaceResult::Done;
}

}  // namespace torvel
