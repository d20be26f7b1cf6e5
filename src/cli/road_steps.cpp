#include "cli/road_steps.h"

#include <cstdint>

#include "cli/platform.h"
#include "protocol/handshake.h"

namespace torvel::cli {

PortSettings PortFrom(const GlobalOptions& options) {
  PortSettings port;
  port.device = options.port;
  port.baudRate = options.baud;
  port.parity = options.parity;
  return port;
}

void ReportOpenFailure(Context& context) {
  if (context.link.IsOpen() || context.link.LastOpenErrorCode() == 0) return;
  context.console.Line(Stream::Err, context.options.port + ": " + context.link.LastOpenError());
  const std::string hint = OpenFailureHint(context.link.LastOpenErrorCode());
  if (!hint.empty()) context.console.Line(Stream::Err, hint);
}

bool Connect(Context& context, Session& session) {
  session.port = PortFrom(context.options);
  session.transfer = context.settings;
  context.ui.SetText(kIdConnectStatus1, "Connect to STB, Please Wait ");
  const bool ok = ConnectWorker(session, context.link, context.ui);
  if (!ok) ReportOpenFailure(context);
  context.link.Close();
  return ok;
}

int Download(Context& context, Session& session, const DownloadChoice& choice) {
  // The burn reports kilobytes against burnBytes; the transfer and the dump are measured on the line.
  context.progress.SetMeter(kIdBurnProgress, [&session](int percent) {
    const int64_t total = session.counters.burnBytes > 0 ? session.counters.burnBytes : 0;
    return static_cast<uint64_t>(total * percent / 100);
  });
  const DownloadReport report = DownloadWorker(session, choice, context.link, context.ui);
  if (report.ok) {
    if (!report.status1.empty()) context.console.Line(Stream::Out, report.status1);
    if (!report.status2.empty()) context.console.Line(Stream::Out, report.status2);
    Reboot(context.link);  // its result is not shown: the download itself is complete
    return kExitOk;
  }
  if (!report.status1.empty()) context.console.Line(Stream::Err, report.status1);
  ReportOpenFailure(context);
  context.link.Close();
  return kExitFailed;
}

}  // namespace torvel::cli
