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

extern char** environ;

namespace torvel::test {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "torvel-cli-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

namespace {

// environ without the variables named in unset, and with those of set added.
std::vector<std::string> Environment(const std::vector<std::string>& unset, const std::vector<std::string>& set) {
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

// stdoutTo: where the program's stdout goes; "" for a file of the test's, read back into the result.
CliRun Spawn(const std::string& programName, const std::vector<std::string>& args, const std::string& cwd,
             std::vector<std::string> envStore, const std::string& when, const std::string& stdoutTo = "") {
  const std::string program = std::string(TORVEL_BIN_DIR) + "/" + programName;
  const std::string outPath = stdoutTo.empty() ? cwd + "/.cli-stdout" : stdoutTo;
  const std::string errPath = cwd + "/.cli-stderr";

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
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  CliRun run;
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.err = "posix_spawn failed";
    return run;
  }
  int wstatus = 0;
  if (!when.empty()) {
    // Polled every 20 ms for at most a minute, or until the program has ended by itself.
    for (int i = 0; i < 3000; ++i) {
      if (waitpid(pid, &wstatus, WNOHANG) == pid) break;
      if (ReadText(outPath).find(when) != std::string::npos) {
        kill(pid, SIGINT);
        break;
      }
      usleep(20000);
    }
  }
  pid_t waited;
  do {
    waited = waitpid(pid, &wstatus, 0);
  } while (waited < 0 && errno == EINTR);
  if (WIFEXITED(wstatus)) run.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) run.signal = WTERMSIG(wstatus);
  if (stdoutTo.empty()) run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace

CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup) {
  return RunCliInterrupting(args, cwd, speedup, std::string());
}

CliRun RunCliInterrupting(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup,
                          const std::string& when) {
  std::vector<std::string> set;
  if (speedup > 1) set.push_back("TORVEL_TIME_SPEEDUP=" + std::to_string(speedup));
  return Spawn("torvel-cli", args, cwd, Environment({"TORVEL_TIME_SPEEDUP"}, set), when);
}

CliRun RunCliWritingTo(const std::string& stdoutTo, const std::vector<std::string>& args, const std::string& cwd,
                       unsigned speedup) {
  std::vector<std::string> set;
  if (speedup > 1) set.push_back("TORVEL_TIME_SPEEDUP=" + std::to_string(speedup));
  return Spawn("torvel-cli", args, cwd, Environment({"TORVEL_TIME_SPEEDUP"}, set), std::string(), stdoutTo);
}

CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& unset, const std::vector<std::string>& set) {
  return Spawn(program, args, cwd, Environment(unset, set), std::string());
}

}  // namespace torvel::test
