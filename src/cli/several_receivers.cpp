#include "cli/several_receivers.h"

#include <memory>
#include <optional>
#include <thread>

#include "cli/interrupt.h"
#include "cli/line_trace.h"
#include "cli/platform.h"
#include "cli/shared_screen.h"
#include "image/file_names.h"
#include "image/prepared_images.h"

namespace torvel::cli {

namespace {

// Everything one receiver's run owns. Constructed in place: the members refer to each other.
struct ReceiverRun {
  ReceiverRun(const GlobalOptions& shared, const std::string& device, bool several,
              std::unique_ptr<Console> console_, const TransferSettings& settings)
      : options(OptionsFor(shared, device, several)),
        console(std::move(console_)),
        progress(*console),
        ui(*console, progress),
        context{options, *console, ui, session, settings, Json()} {}

  static GlobalOptions OptionsFor(const GlobalOptions& shared, const std::string& device, bool several) {
    GlobalOptions options = shared;
    options.port = device;
    if (!several) return options;
    options.ports = {device};
    if (!options.tracePath.empty()) options.tracePath = TracePathFor(shared.tracePath, device);
    return options;
  }

  void Run(Command& command) {
    session.link.SetTrace(&trace);
    session.link.SetSilenceLimit(options.silenceLimit);
    const ProgressDisplay::Clock::time_point start = progress.Now();
    status = command.Run(context);
    session.link.Close();
    session.link.SetTrace(nullptr);
    trace.Flush();
    console->EndOpen();
    // A trace with a gap is no record of the session. The road was not stopped for it (a burn cut short
    // would leave the receiver without firmware); it is told now, and the command has failed.
    if (const std::string lost = trace.WriteError(); !lost.empty()) {
      console->Line(Stream::Err, "torvel-cli: cannot write the trace file " + options.tracePath + ": " + lost);
      status = kExitFailed;
    }
    if (status == kExitOk && progress.AnyPhaseRan()) progress.Summary(trace.Bytes(), start);
  }

  GlobalOptions options;
  std::unique_ptr<Console> console;
  ProgressDisplay progress;
  TerminalFrontend ui;
  Session session;
  LineTrace trace;
  Context context;
  int status = kExitFailed;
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

  std::vector<std::unique_ptr<ReceiverRun>> runs;
  std::vector<CSerialLink*> links;
  for (size_t i = 0; i < devices.size(); ++i) {
    std::unique_ptr<Console> console;
    if (several) console = std::make_unique<ReceiverConsole>(*screen, i);
    else console = std::make_unique<Console>(out, err, live);
    runs.push_back(std::make_unique<ReceiverRun>(options, devices[i], several, std::move(console), checked.settings));
    // One receiver's download prepares its own image, which it removes as soon as the stream went well.
    if (several) runs.back()->context.images = &images;
    links.push_back(&runs.back()->session.link);
  }
  // The closing lines stand below every receiver's.
  auto closing = [&](Stream stream, const std::string& text) {
    if (several) screen->Plain(stream, text);
    else runs.front()->console->Line(stream, text);
  };
  for (const auto& run : runs) {
    std::string why;
    if (!run->options.tracePath.empty() && !run->trace.OpenFile(run->options.tracePath, why)) {
      closing(Stream::Err, "torvel-cli: cannot open the trace file " + run->options.tracePath + ": " + why);
      return kExitFailed;
    }
  }

  int interrupted = 0;
  {
    InterruptWatch interrupt(links);
    if (several) {
      std::vector<std::thread> workers;
      for (const auto& run : runs) workers.emplace_back([&command, &run] { run->Run(command); });
      for (std::thread& worker : workers) worker.join();
    } else {
      runs.front()->Run(command);
    }
    interrupted = interrupt.Signal();
  }

  bool allOk = true;
  for (const auto& run : runs) allOk = allOk && run->status == kExitOk;
  if (!allOk) images.KeepTemporaries();
  if (interrupted != 0) {
    closing(Stream::Err, "torvel-cli: interrupted");
    EndBySignal(interrupted);
  }
  if (!several) {
    const ReceiverRun& run = *runs.front();
    if (options.json && !run.context.document.is_null()) {
      std::fputs((DocumentText(run.context.document) + "\n").c_str(), stdout);
      FlushOutput(stdout);
    }
    return run.status;
  }
  for (const auto& run : runs) closing(Stream::Out, run->options.port + (run->status == kExitOk ? ": ok" : ": failed"));
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace torvel::cli
