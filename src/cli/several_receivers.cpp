#include "cli/several_receivers.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "cli/append_file.h"
#include "cli/interrupt.h"
#include "cli/json_events.h"
#include "cli/line_trace.h"
#include "cli/platform.h"
#include "cli/road_steps.h"
#include "cli/run_record.h"
#include "cli/shared_screen.h"
#include "cli/station.h"
#include "image/file_names.h"
#include "image/prepared_images.h"
#include "link/port_info.h"

namespace torvel::cli {

namespace {

// What every receiver's run shares: the log file and the event lines.
struct RunOutputs {
  AppendFile* log = nullptr;  // --log
  std::string logPath;
  EventLines* events = nullptr;  // --json, for the commands that tell events
};

// Everything one receiver's runs own. Constructed in place: the members refer to each other.
struct ReceiverRun {
  ReceiverRun(const GlobalOptions& shared, const std::string& device, bool several,
              std::unique_ptr<Console> console_, const TransferSettings& settings, StationSay say_)
      : options(OptionsFor(shared, device, several)),
        console(std::move(console_)),
        progress(*console),
        ui(*console, progress),
        context{options, *console, ui, session, settings, Json(), nullptr, Json()},
        say(std::move(say_)) {}

  static GlobalOptions OptionsFor(const GlobalOptions& shared, const std::string& device, bool several) {
    GlobalOptions options = shared;
    options.port = device;
    if (!several) return options;
    options.ports = {device};
    if (!options.tracePath.empty()) options.tracePath = TracePathFor(shared.tracePath, device);
    return options;
  }

  // One receiver's run of the command, and its record.
  void RunOnce(Command& command, const RunOutputs& outputs) {
    ui.Reset();
    console->ForgetErrors();
    context.receiver = Json();
    context.document = Json();
    RunRecord record;
    record.start = std::chrono::system_clock::now();
    record.port = options.port;
    record.command = command.Name();
    record.images = command.ImageFiles();
    // Looked up for each receiver: an adapter may be swapped between two of them.
    if (outputs.log != nullptr || events != nullptr) {
      const std::optional<PortInfo> identity = IdentifyPort(options.port);
      if (identity) record.portIdentity = PortObject(*identity);
    }
    const uint64_t bytesBefore = trace.Bytes();
    const ProgressDisplay::Clock::time_point start = progress.Now();

    status = command.Run(context);
    session.link.Close();
    trace.Flush();
    console->EndOpen();
    // A trace with a gap is no record of the session. The road was not stopped for it (a burn cut short
    // would leave the receiver without firmware); it is told now, and the command has failed.
    if (const std::string lost = trace.WriteError(); !lost.empty()) {
      console->Line(Stream::Err, "torvel-cli: cannot write the trace file " + options.tracePath + ": " + lost);
      status = kExitFailed;
    }
    if (status == kExitOk && progress.AnyPhaseRan()) progress.Summary(trace.Bytes() - bytesBefore, start);

    record.seconds = std::chrono::duration<double>(progress.Now() - start).count();
    record.bytes = trace.Bytes() - bytesBefore;
    record.result = status == kExitOk                 ? kResultOk
                    : session.link.StopRequested()     ? kResultInterrupted
                    : session.link.DeviceGone()        ? kResultGone
                                                       : kResultFailed;
    record.message = status == kExitOk ? std::string() : console->LastError();
    record.receiver = context.receiver;
    Finish(record, outputs);
  }

  // The record goes to the log and the events; info's document to stdout.
  void Finish(const RunRecord& record, const RunOutputs& outputs) {
    if (options.json && !context.document.is_null()) {
      std::fputs((DocumentText(context.document) + "\n").c_str(), stdout);
      FlushOutput(stdout);
    }
    if (outputs.log == nullptr && events == nullptr) return;
    const Json json = RecordJson(record);
    if (events != nullptr) events->Result(json);
    if (outputs.log != nullptr) {
      std::string why;
      if (!outputs.log->Append(json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n", why)) {
        console->Line(Stream::Err, "torvel-cli: cannot write the log " + outputs.logPath + ": " + why);
        logFailed = true;
      }
    }
  }

  // --wait: one receiver, once it answers; --repeat: one after another until Ctrl-C.
  void Serve(Command& command, const RunOutputs& outputs) {
    session.link.SetTrace(&trace);
    session.link.SetSilenceLimit(options.silenceLimit);
    const PortSettings port = PortFrom(options);
    for (int n = 1;; ++n) {
      if (options.wait) {
        const StationWait waited = WaitForReceiver(session.link, port, say);
        if (waited != StationWait::Done) {
          EndWait(waited);
          break;
        }
      }
      RunOnce(command, outputs);
      if (!options.repeat) break;
      (status == kExitOk ? ok : failed) += 1;
      say(options.port + (status == kExitOk ? ": ok (" : ": failed (") + std::to_string(n) + ")");
      if (session.link.StopRequested() || logFailed) break;
      const StationWait left = WaitUntilLeft(session.link, port, say);
      if (left != StationWait::Done) {
        EndWait(left);
        break;
      }
    }
    session.link.Close();
    session.link.SetTrace(nullptr);
    trace.Flush();
    console->EndOpen();
  }

  // A wait that ended otherwise than by its change: the port's own reason when it could not be opened.
  void EndWait(StationWait waited) {
    if (waited == StationWait::Failed) {
      ReportOpenFailure(context);
      stationFailed = true;
      status = kExitFailed;
    }
    if (waited == StationWait::Stopped && !options.repeat) status = kExitFailed;
  }

  GlobalOptions options;
  std::unique_ptr<Console> console;
  ProgressDisplay progress;
  TerminalFrontend ui;
  Session session;
  LineTrace trace;
  Context context;
  StationSay say;                      // the station's own lines, without a receiver's prefix
  std::unique_ptr<RunEvents> events;  // --json events
  int status = kExitFailed;            // the last run's
  int ok = 0;                          // --repeat: the runs that went well, and the others
  int failed = 0;
  bool stationFailed = false;  // the port could not be opened: this station has ended
  bool logFailed = false;
};

}  // namespace

std::string TracePathFor(const std::string& tracePath, const std::string& device) {
  return tracePath + "." + FitForFileName(device);
}

int RunOnEveryPort(Command& command, const Context& checked, std::FILE* out, std::FILE* err, bool live) {
  const GlobalOptions& options = checked.options;
  const bool several = options.ports.size() > 1 && command.TalksToReceiver();
  const std::vector<std::string> devices = several ? options.ports : std::vector<std::string>{options.port};

  // Several receivers share one screen; rows drawn again in place need cursor control, without it the
  // receivers' lines are written whole. One receiver has the terminal to itself.
  std::optional<SharedScreen> screen;
  if (several) {
    std::vector<std::string> prefixes;
    for (const std::string& device : devices) prefixes.push_back(device + ": ");
    const bool rows = live && EnableCursorControl(out);
    screen.emplace(out, err, rows, prefixes, rows ? TerminalColumns(out) : 0);
  }
  PreparedImages images;  // several: removes its temporaries at the end unless an update failed

  // The closing lines, and a station's own, stand below every receiver's, without a prefix.
  std::optional<Console> plainConsole;
  if (!several) plainConsole.emplace(out, err, live);
  auto plain = [&](Stream stream, const std::string& text) {
    if (several) screen->Plain(stream, text);
    else plainConsole->Line(stream, text);
  };

  std::vector<std::unique_ptr<ReceiverRun>> runs;
  std::vector<CSerialLink*> links;
  for (size_t i = 0; i < devices.size(); ++i) {
    std::unique_ptr<Console> console;
    if (several) console = std::make_unique<ReceiverConsole>(*screen, i);
    else console = std::make_unique<Console>(out, err, live);
    Console* own = console.get();
    // A station's line ends the receiver's unfinished one first, so that it never lands inside it.
    StationSay say = [&plain, own](const std::string& text) {
      own->EndOpen();
      plain(Stream::Out, text);
    };
    runs.push_back(std::make_unique<ReceiverRun>(options, devices[i], several, std::move(console), checked.settings,
                                                 std::move(say)));
    // One receiver's download prepares its own image, which it removes as soon as the stream went well.
    if (several) runs.back()->context.images = &images;
    links.push_back(&runs.back()->session.link);
  }
  for (const auto& run : runs) {
    std::string why;
    if (!run->options.tracePath.empty() && !run->trace.OpenFile(run->options.tracePath, why)) {
      plain(Stream::Err, "torvel-cli: cannot open the trace file " + run->options.tracePath + ": " + why);
      return kExitFailed;
    }
  }
  // Before anything is sent: a record that cannot be kept must not follow a flash that was made.
  AppendFile log;
  RunOutputs outputs;
  if (!options.logPath.empty()) {
    std::string why;
    if (!log.Open(options.logPath, why)) {
      plain(Stream::Err, "torvel-cli: cannot write the log " + options.logPath + ": " + why);
      return kExitUsage;
    }
    outputs.log = &log;
    outputs.logPath = options.logPath;
  }
  EventLines events(stdout);
  if (options.json && command.TellsEvents()) {
    outputs.events = &events;
    for (const auto& run : runs) {
      run->events = std::make_unique<RunEvents>(events, several ? run->options.port : std::string());
      run->ui.SetEvents(run->events.get());
    }
  }

  int interrupted = 0;
  {
    InterruptWatch interrupt(links);
    if (several) {
      std::vector<std::thread> workers;
      for (const auto& run : runs) workers.emplace_back([&command, &run, &outputs] { run->Serve(command, outputs); });
      for (std::thread& worker : workers) worker.join();
    } else {
      runs.front()->Serve(command, outputs);
    }
    interrupted = interrupt.Signal();
  }
  for (const auto& run : runs) run->ui.SetEvents(nullptr);

  bool allOk = true;
  for (const auto& run : runs) allOk = allOk && run->status == kExitOk;
  if (!allOk) images.KeepTemporaries();

  // A station ends by Ctrl-C (or when its port fails): what each port did.
  if (options.repeat) {
    bool noneFailed = true;
    for (const auto& run : runs) {
      plain(Stream::Out, run->options.port + ": " + std::to_string(run->ok) + " ok, " + std::to_string(run->failed) +
                             " failed");
      noneFailed = noneFailed && run->failed == 0 && !run->stationFailed && !run->logFailed;
    }
    return noneFailed ? kExitOk : kExitFailed;
  }
  if (interrupted != 0) {
    plain(Stream::Err, "torvel-cli: interrupted");
    EndBySignal(interrupted);
  }
  if (!several) return runs.front()->logFailed ? kExitFailed : runs.front()->status;
  for (const auto& run : runs) plain(Stream::Out, run->options.port + (run->status == kExitOk ? ": ok" : ": failed"));
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace torvel::cli
