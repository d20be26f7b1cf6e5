#include "cli/cli_main.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/platform.h"
#include "cli/several_receivers.h"
#include "cli/usage.h"
#include "link/port_settings.h"
#include "torvel_version.h"

namespace torvel::cli {

namespace {

constexpr int kMostSilenceLimitSeconds = 86400;  // a day: longer than any wait of the protocol

void DefineGlobalOptions(CLI::App& app, GlobalOptions& options) {
  app.option_defaults()->group(kGlobalOptionsGroup);
  app.add_option("--port", options.ports,
                 "serial device: a path such as /dev/ttyUSB0, an adapter's stable name under /dev/serial/by-id/\n"
                 "(torvel-cli ports shows it), or a pseudo-terminal; COMn on Windows.\n"
                 "Given more than once, info, flash, flash-chunks and verify run on every receiver at once,\n"
                 "each on its own connection: every line is prefixed \"DEVICE: \", and the run ends with\n"
                 "\"DEVICE: ok\" or \"DEVICE: failed\" for each, in the order given (exit 0 only when all are ok).\n"
                 "Not with backup or --backup FILE: one FILE holds one receiver's flash")
      ->type_name("DEVICE")
      ->expected(1)
      ->allow_extra_args(false)  // one DEVICE a --port: a word after it is the command, or a mistyped one
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  std::vector<std::pair<std::string, std::string>> rates;
  for (const int rate : kBaudRates) rates.emplace_back(std::to_string(rate), std::to_string(rate));
  app.add_option("--baud", options.baud,
                 "one of 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 57600 115200; default 115200")
      ->type_name("RATE")
      ->transform(OneOf(rates));
  app.add_option("--parity", options.parity, "none | odd | even | mark | space; default even")
      ->type_name("NAME")
      ->transform(OneOf({{"none", std::to_string(kParityNone)},
                         {"odd", std::to_string(kParityOdd)},
                         {"even", std::to_string(kParityEven)},
                         {"mark", std::to_string(kParityMark)},
                         {"space", std::to_string(kParitySpace)}}));
  app.add_option("--settings", options.settingsPath, "the settings file; default setting.txt in the current directory")
      ->type_name("FILE");
  app.add_option("--trace", options.tracePath,
                 "append every byte sent and received to FILE, a line per run of bytes in one direction:\n"
                 "time, direction, length, hex and printable text; with several ports, one file per port:\n"
                 "FILE.DEVICE, the device's path with every '/' (and any other character not fit for a file\n"
                 "name) made '_', as in trace.log._dev_ttyUSB0")
      ->type_name("FILE");
  app.add_option("--silence-limit", options.silenceLimit,
                 "while a reply is due, this long without a byte from the receiver ends the command with\n"
                 "\"The receiver stopped answering (no byte for SECONDS s).\"; 0 waits each reply's whole\n"
                 "budget (up to many minutes); default 60. After 5 s of silence the wait is shown:\n"
                 "\"No answer from the receiver for N s\"")
      ->type_name("SECONDS")
      ->check(CLI::Range(0, kMostSilenceLimitSeconds));
  app.add_flag("--include-boot", options.includeBoot,
               "flash: the whole image, boot loader included (refused when \"[Include_Boot]:\" is 0)");
  app.add_flag("--json", options.json,
               "info, inspect, ports, unpack, pack, diff: one JSON document on stdout; the texts go to stderr.\n"
               "flash, flash-chunks, backup, verify: JSON Lines on stdout, one event per line, every text on\n"
               "stderr. Each event has \"type\": \"status\" (with \"text\"), \"progress\" (with \"phase\"\n"
               "transfer|burn|dump, \"done\", \"total\"; at most 10 per second per phase, and always the\n"
               "last), \"message\" (a box's \"text\"), and last \"result\" (with \"result\" as in --log).\n"
               "With several --port every event has \"port\", and the several-receiver texts go to stderr.\n"
               "Fine with --repeat, on a terminal too");
  app.add_flag("--wait", options.wait,
               "info, flash, flash-chunks, verify, backup: when no receiver answers the probe, do not give up\n"
               "after the probe's tries: print \"Waiting for a receiver on DEVICE ...\" once and keep probing, at\n"
               "the probe's own pace, until one answers; then run the command. Ctrl-C ends the wait\n"
               "(\"torvel-cli: interrupted\", nothing sent but the probe). A device that disappears is waited\n"
               "for (\"DEVICE is gone; waiting for it\"); one that cannot be opened otherwise fails at once");
  app.add_flag("--repeat", options.repeat,
               "with --wait (a usage error without it): a station. After each receiver's run (ok or failed)\n"
               "print \"DEVICE: ok (N)\" or \"DEVICE: failed (N)\" (N counts the runs on that port from 1), wait\n"
               "until the receiver stops answering the probe (it rebooted, or was switched off: \"Switch the\n"
               "receiver on DEVICE off\" is printed once if it still answers after 3 s), then wait for the next\n"
               "one and run again, until Ctrl-C. On Ctrl-C: one line per port \"DEVICE: N ok, M failed\", exit 0\n"
               "when M is 0 for all. With several --port each port is its own station. Not with backup or\n"
               "--backup FILE, whose one FILE would take every receiver's copy in turn");
  app.add_option("--log", options.logPath,
                 "info, flash, flash-chunks, verify, backup (a usage error with inspect and ports): after each\n"
                 "receiver's run, append one JSON object on one line to FILE (JSON Lines), written with a single\n"
                 "append and flushed at once, so that several torvel-cli may share FILE and an end by power cut\n"
                 "loses at most the run in progress; created if missing, never truncated; one that cannot be\n"
                 "written fails the command before anything is sent. Keys: \"time\" (start, ISO 8601 UTC),\n"
                 "\"port\", \"command\", \"result\" (\"ok\", \"failed\", \"gone\" or \"interrupted\"), \"message\"\n"
                 "(the last failure text, or \"\"), \"seconds\", \"bytes\" (over the line), \"receiver\" (as info\n"
                 "--json prints it, or null when none answered), and for flash, flash-chunks and verify \"image\"\n"
                 "([{\"path\", \"sha256\"}] of each file)")
      ->type_name("FILE");
  app.set_version_flag("--version", std::string("torvel-cli ") + kVersion, "print the version and exit");
  app.set_help_flag("-h,--help", "print this help and exit");
  // The commands' own options are listed under their commands.
  app.option_defaults()->group("Options");
}

// What several ports allow: one command on each of them, never the same device twice.
int CheckSeveralPorts(const Command& command, Context& context) {
  const GlobalOptions& options = context.options;
  if (options.ports.size() < 2 || !command.TalksToReceiver()) return kExitOk;
  if (!command.RunsOnSeveralPorts())
    return UsageError(context.console, command.Name() + " takes one --port");
  if (options.json && command.WritesJson()) return UsageError(context.console, "--json takes one --port");
  // Each receiver's copy would replace the one before it, and the user would hold one copy believing in all.
  if (command.KeepsOneFlashCopy()) return UsageError(context.console, "--backup FILE takes one --port");
  for (size_t i = 0; i < options.ports.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (options.ports[i] == options.ports[j])
        return UsageError(context.console, "--port " + options.ports[i] + " is given more than once");
      // A stable name and the tty it points to are one receiver: two runs on it would fight over the line.
      if (SameDevice(options.ports[i], options.ports[j]))
        return UsageError(context.console,
                          "--port " + options.ports[i] + " is the same device as --port " + options.ports[j]);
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
  if ((options.wait || options.repeat || !options.logPath.empty()) && !command.TalksToReceiver()) {
    const char* which = options.wait ? "--wait" : options.repeat ? "--repeat" : "--log";
    return UsageError(context.console,
                      std::string(which) + " belongs to the info, flash, flash-chunks, verify and backup commands");
  }
  if (options.repeat && !options.wait) return UsageError(context.console, "--repeat needs --wait");
  if (options.repeat && command.KeepsOneFlashCopy()) {
    return UsageError(context.console,
                      "--repeat would write every receiver's copy of its flash over the one before in one FILE");
  }
  if (command.TalksToReceiver()) {
    if (options.port.empty()) {
      return UsageError(context.console,
                        command.Name() + " needs --port DEVICE (torvel-cli ports lists the serial devices found)");
    }
    if (const SettingsResult read = ReadSettingsFile(options.settingsPath, context.settings); !read.Ok()) {
      context.console.Line(Stream::Err, SettingsFailureText(options.settingsPath, read));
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
  SetHelpLayout(app);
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
  commands.push_back(MakeUnpackCommand(app));
  commands.push_back(MakePackCommand(app));
  commands.push_back(MakeDiffCommand(app));

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), stdout);
    FlushOutput(stdout);
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::printf("%s\n", e.what());
    FlushOutput(stdout);
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    return UsageError(parseConsole, ParseErrorText(app, e));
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

  // The context the arguments are checked in; every receiver then runs with what it holds.
  ProgressDisplay progress(console);
  TerminalFrontend ui(console, progress);
  Session session;
  Context context{options, console, ui, session, TransferSettings{}, Json(), nullptr, Json()};
  if (const int status = Prepare(*command, context); status != kExitOk) return status;
  return RunOnEveryPort(*command, context, textOut, stderr, IsTerminal(textOut));
}

}  // namespace

int RunCli(int argc, const char* const* argv) {
  // The one place where anything that escaped a command becomes a message and an exit status: a fault of
  // ours, never bad input (which gets the system's texts where it is read), but never an abort either.
  std::string why;
  try {
    const int status = RunParsed(argc, argv);
    // Output that did not go out (a full disk, a closed pipe) is no success, whatever the command did.
    FlushOutput(stdout);
    if (const std::string lost = LostOutput(); !lost.empty()) {
      Console console(stdout, stderr, false);
      console.Line(Stream::Err, "torvel-cli: cannot write the output: " + lost);
      return status == kExitOk ? kExitFailed : status;
    }
    return status;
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
