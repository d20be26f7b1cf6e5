/*
 * Starts a built program with posix_spawn in a given folder, with stdin on /dev/null and stdout
 * and stderr sent to files, then reads those files back as the run's output. ScratchDir makes and
 * removes the folder the tests run in. The Run helpers build a CliProcess, may wait for a text and
 * send SIGINT, and then Wait reaps the child and joins its exit status, signal and captured text
 * into a CliRun. pid_ is -1 once the child is reaped or was never started, and Signal, WaitFor,
 * Wait and the destructor check it, so a child is reaped only once.
 */
#include "cli_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

// The environment of the tests themselves, which Environment copies from.
extern char** environ;

namespace torvel::test {

// mkdtemp replaces the XXXXXX in place and creates the folder, so the name is unique and the
// folder is new.
ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvel-cli-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps a failed removal from throwing out of a destructor.
ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// getline drops each '\n', so a final newline adds no empty line, while a last line without one
// still counts. Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// environ without the variables named in unset, and with those of set added.
std::vector<std::string> Environment(const std::vector<std::string>& unset, const std::vector<std::string>& set) {
  // The name is the part of the entry before its first '='. Variables named in unset are dropped
  // before set is appended, so a variable can be replaced by naming it in both.
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool dropped = false;
    for (const std::string& u : unset) dropped = dropped || u == name;
    if (!dropped) envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), set.begin(), set.end());
  return envStore;
}

std::vector<std::string> SpeedupEnvironment(unsigned speedup) {
  std::vector<std::string> set;
  // The variable is always removed and is added back only when speedup > 1, so a speedup of 1 runs
  // at real speed even if the tests' own environment sets it.
  if (speedup > 1) set.push_back("TORVEL_TIME_SPEEDUP=" + std::to_string(speedup));
  return Environment({"TORVEL_TIME_SPEEDUP"}, set);
}

}  // namespace

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  // The search resumes after each match, so overlapping matches count once: "aa" occurs once in
  // "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup) {
  return RunCliInterrupting(args, cwd, speedup, std::string());
}

CliRun RunCliInterrupting(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup,
                          const std::string& when) {
  CliProcess process(args, cwd, speedup);
  // No signal is sent when when is empty, or when WaitFor gives up or the program ended without
  // printing it. Either way the run is still reaped.
  if (!when.empty() && process.WaitFor(when)) process.Signal(SIGINT);
  return process.Wait();
}

CliRun RunCliWritingTo(const std::string& stdoutTo, const std::vector<std::string>& args, const std::string& cwd,
                       unsigned speedup) {
  CliProcess process("torvel-cli", args, cwd, SpeedupEnvironment(speedup), "cli", stdoutTo);
  return process.Wait();
}

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& unset, const std::vector<std::string>& set) {
  CliProcess process(program, args, cwd, Environment(unset, set), "cli");
  return process.Wait();
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup,
                       const std::string& tag)
    : CliProcess("torvel-cli", args, cwd, SpeedupEnvironment(speedup), tag) {}

// The tag keeps several processes in one folder on separate output files.
CliProcess::CliProcess(const std::string& programName, const std::vector<std::string>& args, const std::string& cwd,
                       std::vector<std::string> envStore, const std::string& tag, const std::string& stdoutTo)
    : outPath_(stdoutTo.empty() ? cwd + "/." + tag + "-stdout" : stdoutTo),
      errPath_(cwd + "/." + tag + "-stderr"),
      outIsOurs_(stdoutTo.empty()) {
  // argv and envp point into argStore and envStore, so both must live until posix_spawn has
  // returned.
  const std::string program = std::string(TORVEL_BIN_DIR) + "/" + programName;
  std::vector<std::string> argStore = {program};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With stdin on /dev/null, a read of input gets end of file at once instead of waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions run in order, so the opens above resolve against the tests' working folder and
  // not against cwd.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // The interrupt as a terminal's Ctrl-C brings it, even when the tests themselves run with it ignored (a
  // shell's background job).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  // posix_spawn returns its error instead of setting errno. On failure pid_ stays -1, and Wait
  // returns status -1 with the message in err.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ended_.err = "posix_spawn failed";
    return;
  }
  pid_ = pid;
}

CliProcess::~CliProcess() {
  if (pid_ < 0) return;
  // SIGKILL cannot be caught or ignored, and the Wait that follows reaps the child so none is left
  // behind.
  kill(pid_, SIGKILL);
  Wait();
}

std::string CliProcess::Out() const { return outIsOurs_ ? ReadText(outPath_) : std::string(); }
std::string CliProcess::Err() const { return ReadText(errPath_); }

bool CliProcess::WaitFor(const std::string& text, int count, double seconds, bool onStderr) {
  // Polled every 20 ms.
  for (int i = 0; i < static_cast<int>(seconds * 50); ++i) {
    if (Occurrences(onStderr ? Err() : Out(), text) >= static_cast<size_t>(count)) return true;
    int wstatus = 0;
    if (pid_ < 0) return false;
    // Once the child has ended, its last output may have arrived after the check above, so the
    // text is counted once more. The status is recorded here because a reaped child cannot be
    // waited for again.
    if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
      pid_ = -1;
      if (WIFEXITED(wstatus)) ended_.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) ended_.signal = WTERMSIG(wstatus);
      return Occurrences(onStderr ? Err() : Out(), text) >= static_cast<size_t>(count);
    }
    usleep(20000);
  }
  return false;
}

void CliProcess::Signal(int sig) {
  if (pid_ >= 0) kill(pid_, sig);
}

CliRun CliProcess::Wait() {
  if (pid_ >= 0) {
    int wstatus = 0;
    pid_t waited;
    // Retries when a signal interrupts the blocking wait. A child ended by a signal leaves status
    // at -1.
    do {
      waited = waitpid(pid_, &wstatus, 0);
    } while (waited < 0 && errno == EINTR);
    pid_ = -1;
    if (WIFEXITED(wstatus)) ended_.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) ended_.signal = WTERMSIG(wstatus);
  }
  // The text is read after the end, so it holds all the child wrote. Calling Wait again returns
  // the same status and reads the files again.
  CliRun run = ended_;
  run.out = Out();
  run.err = Err();
  return run;
}

}  // namespace torvel::test
