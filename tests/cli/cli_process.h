#pragma once
// Runs torvel-cli as a process (argument vector, no shell) and captures what it prints.
#include <string>
#include <vector>

namespace torvel::test {

struct CliRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;
  std::string err;
};

// Runs TORVEL_BIN_DIR/torvel-cli with args in folder cwd (its scratch files go there too). speedup > 1
// passes TORVEL_TIME_SPEEDUP so that time-outs run fast.
CliRun RunCli(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup);
// The same, but sends SIGINT (a Ctrl-C) as soon as stdout holds the text when.
CliRun RunCliInterrupting(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup,
                          const std::string& when);
// RunCli with its stdout on the file stdoutTo (such as /dev/full); out stays empty.
CliRun RunCliWritingTo(const std::string& stdoutTo, const std::vector<std::string>& args, const std::string& cwd,
                       unsigned speedup);
// Runs TORVEL_BIN_DIR/program with args in cwd, without the environment variables named in unset and with
// the NAME=VALUE entries of set.
CliRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::vector<std::string>& unset, const std::vector<std::string>& set = {});

// torvel-cli started in the background (a station), watched while it runs.
class CliProcess {
 public:
  // Runs TORVEL_BIN_DIR/torvel-cli with args in folder cwd; stdout and stderr go to files named by tag there.
  CliProcess(const std::vector<std::string>& args, const std::string& cwd, unsigned speedup,
             const std::string& tag = "cli");
  // TORVEL_BIN_DIR/program with the environment envStore; stdoutTo: where its stdout goes instead of a file
  // of ours (Out() is then empty).
  CliProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             std::vector<std::string> envStore, const std::string& tag, const std::string& stdoutTo = "");
  ~CliProcess();  // kills it if it still runs
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // True once stdout (or stderr) holds text at least count times; false after seconds, or when the program
  // ended without it.
  bool WaitFor(const std::string& text, int count = 1, double seconds = 60, bool onStderr = false);
  void Signal(int sig);
  // Waits for the end; what it printed.
  CliRun Wait();
  std::string Out() const;
  std::string Err() const;

 private:
  int pid_ = -1;
  std::string outPath_;
  std::string errPath_;
  bool outIsOurs_ = true;
  CliRun ended_;
};

// How many times part occurs in text.
size_t Occurrences(const std::string& text, const std::string& part);

// A fresh folder under the temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::string& path, const std::string& text);
std::vector<unsigned char> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

}  // namespace torvel::test
