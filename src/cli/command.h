#pragma once
// One object per torvel-cli command. Each defines its own arguments on its CLI11 subcommand and runs with
// the context the program sets up; the global options live on the root command (fallthrough), so they may
// stand before or after the command's name.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/json_report.h"
#include "cli/progress.h"
#include "cli/terminal_frontend.h"
#include "image/prepared_images.h"
#include "image/settings.h"
#include "workflow/session.h"

namespace CLI {
class App;
}

namespace torvel::cli {

// Exit status of torvel-cli.
enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,  // the operation failed; the reason has been printed
  kExitUsage = 2,   // a usage error or unreadable settings
  kExitUnsound = 2, // diff: A or B is not a sound chain
};

struct GlobalOptions {
  std::vector<std::string> ports;  // every --port, in the order given
  std::string port;                // the receiver this run talks to: the first (or only) of ports
  int baud = 115200;
  int parity = kParityEven;
  std::string settingsPath = "setting.txt";
  std::string tracePath;
  bool includeBoot = false;  // flash's flag; kept on the root so that it may stand anywhere
  bool json = false;         // the commands that write one: the JSON document on stdout, the texts on stderr;
                             // the other commands that talk to a receiver: events on stdout (JSON Lines)
  bool wait = false;         // probe until a receiver answers, however long that takes
  bool repeat = false;       // with wait: a station, one receiver after another until Ctrl-C
  std::string logPath;       // one JSON Lines record per receiver's run appended here
  int silenceLimit = kDefaultSilenceLimitSeconds;  // seconds without a byte that end a reply wait; 0: none
};

struct Context {
  const GlobalOptions& options;
  Console& console;
  TerminalFrontend& ui;
  Session& session;           // the connection to the receiver at options.port
  TransferSettings settings;  // read from options.settingsPath before a command that talks to the receiver
  Json document;              // with --json: what the command found; printed on stdout unless still null
  PreparedImages* images = nullptr;  // several receivers: a whole image is prepared once for all of them
  Json receiver;  // what a good information query told (the info document), for the run's record; else null
};

// Prints "torvel-cli: text" and "Try torvel-cli --help." on stderr and returns kExitUsage.
int UsageError(Console& console, const std::string& text);

class Command {
 public:
  Command(CLI::App& root, const std::string& name, const std::string& description);
  virtual ~Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  bool Selected() const;
  std::string Name() const;

  // Needs --port and the settings file.
  virtual bool TalksToReceiver() const { return true; }
  // May run on several receivers at once (--port given more than once). Run must then change no member:
  // it runs on every receiver's thread at the same time.
  virtual bool RunsOnSeveralPorts() const { return TalksToReceiver(); }
  virtual bool TakesIncludeBoot() const { return false; }
  // Fills context.document when --json is given.
  virtual bool WritesJson() const { return false; }
  // With --json, tells its progress as events (json_events.h) rather than writing one document.
  bool TellsEvents() const { return TalksToReceiver() && !WritesJson(); }
  // The image files a run reads, named in its record ("image"); nullopt for a command that reads none.
  virtual std::optional<std::vector<std::string>> ImageFiles() const { return std::nullopt; }
  // Keeps one receiver's flash in one file (backup FILE, --backup FILE): a station would write every
  // receiver's copy over the one before.
  virtual bool KeepsOneFlashCopy() const { return false; }
  // Checks that need no port and no receiver, after the settings file has been read: kExitOk or the status
  // of a usage error already printed.
  virtual int CheckArguments(Context& context);
  virtual int Run(Context& context) = 0;

 protected:
  CLI::App* app_;
};

std::unique_ptr<Command> MakePortsCommand(CLI::App& root);
std::unique_ptr<Command> MakeInfoCommand(CLI::App& root);
std::unique_ptr<Command> MakeFlashCommand(CLI::App& root);
std::unique_ptr<Command> MakeFlashChunksCommand(CLI::App& root);
std::unique_ptr<Command> MakeBackupCommand(CLI::App& root);
std::unique_ptr<Command> MakeInspectCommand(CLI::App& root);
std::unique_ptr<Command> MakeVerifyCommand(CLI::App& root);
std::unique_ptr<Command> MakeUnpackCommand(CLI::App& root);
std::unique_ptr<Command> MakePackCommand(CLI::App& root);
std::unique_ptr<Command> MakeDiffCommand(CLI::App& root);

}  // namespace torvel::cli
