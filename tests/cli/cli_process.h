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
