#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "image/compress.h"
#include "image/encoder_process.h"

extern char** environ;

namespace torvel {

const char* const kEncoderFileName = "lzma";

std::string GetProgramDirectory() {
  // /proc/self/exe names the running program whatever its path's length; readlink does not say how long the
  // target is, so the buffer grows until the whole path fits.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(n));
      const size_t slash = path.rfind('/');
      return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// Runs at the end of a scope, on every way out.
template <typename F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <typename F>
Finally(F) -> Finally<F>;

}  // namespace

EncoderRun RunEncoder(const std::string& program, const std::vector<std::string>& args, std::string& whyNotStarted) {
  // An argument vector, no shell: nothing in a path (blanks, quotes, ";") can change what is run.
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  // The encoder's window is hidden where it has one; here its banner and progress go nowhere, so that they
  // do not mix with the command line's own output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  Finally destroy{[&actions] { posix_spawn_file_actions_destroy(&actions); }};
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  pid_t pid = 0;
  const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  if (error != 0) {
    whyNotStarted = std::generic_category().message(error);
    return EncoderRun::NotStarted;
  }
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid) return EncoderRun::Failed;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? EncoderRun::Ended : EncoderRun::Failed;
}

}  // namespace torvel
