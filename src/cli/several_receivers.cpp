#include "cli/several_receivers.h"

#include <memory>
#include <thread>

#include "cli/interrupt.h"
#include "cli/line_trace.h"
#include "cli/platform.h"
#include "cli/shared_screen.h"
#include "image/prepared_images.h"

namespace torvel::cli {

namespace {

// Everything one receiver's run owns. Constructed in place: the members refer to each other.
struct ReceiverRun {
  ReceiverRun(const GlobalOptions& shared, const std::string& device, size_t row, SharedScreen& screen,
              const TransferSettings& settings, PreparedImages& images)
      : options(OptionsFor(shared, device)),
        console(screen, row),
        progress(console),
        ui(console, progress),
        context{options, console, ui, session, settings, Json()} {
    context.images = &images;
  }

  static GlobalOptions OptionsFor(const GlobalOptions& shared, const std::string& device) {
    GlobalOptions options = shared;
    options.port = device;
    options.ports = {device};
    if (!options.tracePath.empty()) options.tracePath = TracePathFor(shared.tracePath, device);
    return options;
  }

  // The command on this receiver, as torvel-cli runs it on one.
  void Run(Command& command) {
    session.link.SetTrace(&trace);
    session.link.SetSilenceLimit(options.silenceLimit);
    const ProgressDisplay::Clock::time_point start = progress.Now();
    status = command.Run(context);
    session.link.Close();
    session.link.SetTrace(nullptr);
    trace.Flush();
    console.EndOpen();
    if (status == kExitOk && progress.AnyPhaseRan()) progress.Summary(trace.Bytes(), start);
  }

  GlobalOptions options;
  ReceiverConsole console;
  ProgressDisplay progress;
  TerminalFrontend ui;
  Session session;
  LineTrace trace;
  Context context;
  int status = kExitFailed;
};

}  // namespace

std::string TracePathFor(const std::string& tracePath, const std::string& device) {
  std::string name = device;
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.';
    if (!plain) c = '_';
  }
  return tracePath + "." + name;
}

int RunOnEveryPort(Command& command, const GlobalOptions& options, const Context& checked, std::FILE* out,
                   std::FILE* err, bool live) {
  std::vector<std::string> prefixes;
  for (const std::string& device : options.ports) prefixes.push_back(device + ": ");
  // Rows drawn again in place need cursor control; without it the receivers' lines are written whole.
  const bool rows = live && EnableCursorControl(out);
  SharedScreen screen(out, err, rows, prefixes, rows ? TerminalColumns(out) : 0);
  PreparedImages images;  // removes its temporaries at the end unless an update failed

  std::vector<std::unique_ptr<ReceiverRun>> runs;
  std::vector<CSerialLink*> links;
  for (size_t i = 0; i < options.ports.size(); ++i) {
    runs.push_back(std::make_unique<ReceiverRun>(options, options.ports[i], i, screen, checked.settings, images));
    if (!options.tracePath.empty() && !runs.back()->trace.OpenFile(runs.back()->options.tracePath)) {
      screen.Plain(Stream::Err, "torvel-cli: cannot open the trace file " + runs.back()->options.tracePath);
      return kExitUsage;
    }
    links.push_back(&runs.back()->session.link);
  }

  int interrupted = 0;
  {
    InterruptWatch interrupt(links);
    std::vector<std::thread> workers;
    for (const auto& run : runs) workers.emplace_back([&command, &run] { run->Run(command); });
    for (std::thread& worker : workers) worker.join();
    interrupted = interrupt.Signal();
  }

  bool allOk = true;
  for (const auto& run : runs) allOk = allOk && run->status == kExitOk;
  if (!allOk) images.KeepTemporaries();
  if (interrupted != 0) {
    screen.Plain(Stream::Err, "torvel-cli: interrupted");
    EndBySignal(interrupted);
  }
  for (const auto& run : runs)
    screen.Plain(Stream::Out, run->options.port + (run->status == kExitOk ? ": ok" : ": failed"));
  return allOk ? kExitOk : kExitFailed;
}

}  // namespace torvel::cli
