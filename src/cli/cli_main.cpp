#include "cli/cli_main.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <map>

#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/line_trace.h"
#include "cli/platform.h"
#include "cli/several_receivers.h"
#include "cli/usage.h"
#include "link/port_settings.h"
#include "torvel_version.h"

namespace torvel::cli {

namespace {

constexpr int kMostSilenceLimitSeconds = 86400;  // a day: longer than any wait of the protocol

void DefineGlobalOptions(CLI::App& app, GlobalOptions& options) {
  app.add_option("--port", options.ports, "serial device; several: the command runs on each at once")
      ->type_name("DEVICE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--baud", options.baud, "line rate")
      ->type_name("RATE")
      ->check(CLI::IsMember(std::vector<int>(kBaudRates.begin(), kBaudRates.end())));
  const std::map<std::string, int> parities = {{"none", kParityNone}, {"odd", kParityOdd}, {"even", kParityEven},
                                               {"mark", kParityMark}, {"space", kParitySpace}};
  app.add_option("--parity", options.parity, "parity")
      ->type_name("NAME")
      ->transform(CLI::CheckedTransformer(parities, CLI::ignore_case));
  app.add_option("--settings", options.settingsPath, "the settings file")->type_name("FILE");
  app.add_option("--trace", options.tracePath, "trace file")->type_name("FILE");
  app.add_option("--silence-limit", options.silenceLimit, "seconds without a byte from the receiver")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, kMostSilenceLimitSeconds));
  app.add_flag("--include-boot", options.includeBoot, "flash: include the boot loader");
  app.add_flag("--json", options.json, "info, inspect, ports: a JSON document on stdout");
}

// What several ports allow: one command on each of them, never the same device twice.
int CheckSeveralPorts(const Command& command, Context& context) {
  const GlobalOptions& options = context.options;
  if (options.ports.size() < 2 || !command.TalksToReceiver()) return kExitOk;
  if (!command.RunsOnSeveralPorts())
    return UsageError(context.console, command.Name() + " takes one --port");
  if (options.json) return UsageError(context.console, "--json takes one --port");
  for (size_t i = 0; i < options.ports.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (options.ports[i] == options.ports[j])
        return UsageError(context.console, "--port " + options.ports[i] + " is given more than once");
    }
  }
  return kExitOk;
}

// Reads the settings, checks what can be checked without the receiver; kExitOk or the status already told.
int Prepare(Command& command, Context& context) {
  const GlobalOptions& options = context.options;
  if (const int status = CheckSeveralPorts(command, context); status != kExitOk) return status;
  if (options.includeBoot && !command.TakesIncludeBoot()) {
    return UsageError(context.console, "--include-boot belongs to the flash command");
  }
  if (options.json && !command.WritesJson()) {
    return UsageError(context.console, "--json belongs to the info, inspect and ports commands");
  }
  if (command.TalksToReceiver()) {
    if (options.port.empty()) {
      return UsageError(context.console,
                        command.Name() + " needs --port DEVICE (torvel-cli ports lists the serial devices found)");
    }
    if (!ReadSettingsFile(options.settingsPath, context.settings)) {
      context.console.Line(Stream::Err, "Fail to Read setting.txt");
      return kExitUsage;
    }
  }
  return command.CheckArguments(context);
}

int RunParsed(int argc, const char* const* argv) {
  // Until the command is known: usage errors only, on stderr.
  Console parseConsole(stdout, stderr, false);
  GlobalOptions options;

  CLI::App app("torvel-cli", "torvel-cli");
  app.set_version_flag("--version", std::string("torvel-cli ") + kVersion);
  app.fallthrough();  // the global options may follow the command's name too
  // An argument beginning with "/" is a path ("/fw/main.bin"), on Windows too, where CLI11 would otherwise
  // read it as an option. Set before the commands are added: each takes it from here.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  DefineGlobalOptions(app, options);
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(MakePortsCommand(app));
  commands.push_back(MakeInfoCommand(app));
  commands.push_back(MakeFlashCommand(app));
  commands.push_back(MakeFlashChunksCommand(app));
  commands.push_back(MakeBackupCommand(app));
  commands.push_back(MakeInspectCommand(app));
  commands.push_back(MakeVerifyCommand(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    UsageError(parseConsole, e.what());
    parseConsole.Line(Stream::Err, "Run 'torvel-cli --help' for the usage.");
    return kExitUsage;
  }

  options.port = options.ports.empty() ? std::string() : options.ports.front();
  // With --json stdout holds the document alone; every text the command shows goes to stderr.
  std::FILE* textOut = options.json ? stderr : stdout;
  Console console(textOut, stderr, IsTerminal(textOut));

  Command* command = nullptr;
  for (const auto& c : commands) {
    if (c->Selected()) command = c.get();
  }
  if (command == nullptr) return UsageError(console, "no command given");

  const bool several = options.ports.size() > 1 && command->TalksToReceiver();
  LineTrace trace;
  if (!several && !options.tracePath.empty() && !trace.OpenFile(options.tracePath)) {
    return UsageError(console, "cannot open the trace file " + options.tracePath);
  }
  ProgressDisplay progress(console);
  TerminalFrontend ui(console, progress);
  Session session;
  CSerialLink& link = session.link;
  Context context{options, console, ui, session, TransferSettings{}, Json()};

  int status = Prepare(*command, context);
  if (status != kExitOk) return status;
  if (several) return RunOnEveryPort(*command, options, context, textOut, stderr, IsTerminal(textOut));
  link.SetTrace(&trace);
  link.SetSilenceLimit(options.silenceLimit);
  const ProgressDisplay::Clock::time_point start = progress.Now();
  int interrupted = 0;
  {
    InterruptWatch interrupt(link);
    status = command->Run(context);
    link.Close();
    interrupted = interrupt.Signal();
  }
  link.SetTrace(nullptr);
  trace.Flush();
  console.EndOpen();
  if (interrupted != 0) {
    console.Line(Stream::Err, "torvel-cli: interrupted");
    EndBySignal(interrupted);
  }
  if (status == kExitOk && progress.AnyPhaseRan()) progress.Summary(trace.Bytes(), start);
  if (options.json && !context.document.is_null()) {
    std::fputs((DocumentText(context.document) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
  // The one place where anything that escaped a command becomes a message and an exit status: a fault of
  // ours, never bad input (which gets the system's texts where it is read), but never an abort either.
  std::string why;
  try {
    return RunParsed(argc, argv);
  } catch (const std::exception& e) {
    why = std::string(": ") + e.what();
  } catch (...) {
  }
  std::fflush(stdout);
  Console console(stdout, stderr, false);
  console.Line(Stream::Err, "torvel-cli: internal error" + why);
  return kExitFailed;
}

}  // namespace torvel::cli
