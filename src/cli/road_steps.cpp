#include "cli/road_steps.h"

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
  const CSerialLink& link = context.session.link;
  if (link.IsOpen() || link.LastOpenErrorCode() == 0) return;
  context.console.Line(Stream::Err, context.options.port + ": " + link.LastOpenError());
  const std::string hint = OpenFailureHint(link.LastOpenErrorCode());
  if (!hint.empty()) context.console.Line(Stream::Err, hint);
}

bool Connect(Context& context, ConnectResult* connected) {
  Session& session = context.session;
  session.port = PortFrom(context.options);
  session.transfer = context.settings;
  context.ui.OnStatus(StatusKind::Step, kConnectingText);
  const ConnectResult result = ConnectWorker(session, context.ui);
  if (result.versionKnown) context.console.Line(Stream::Out, InfoTitle(result.version));
  const bool ok = result.outcome == Outcome::Done;
  if (!ok) ReportOpenFailure(context);
  session.link.Close();
  if (connected != nullptr) *connected = result;
  return ok;
}

int Download(Context& context, const DownloadChoice& choice) {
  CSerialLink& link = context.session.link;
  const DownloadResult result = DownloadWorker(context.session, choice, context.ui);
  if (result.outcome == Outcome::Done) {
    if (!result.status.empty()) context.console.Line(Stream::Out, result.status);
    Reboot(link, kRebootAfterDownload);  // its result is not shown: the download itself is complete
    return kExitOk;
  }
  if (!result.status.empty()) context.console.Line(Stream::Err, result.status);
  ReportOpenFailure(context);
  link.Close();
  return kExitFailed;
}

}  // namespace torvel::cli
