/*
 * Steps shared by commands that talk to a receiver: port settings from the global options,
 * connecting, the update check options and a download. Connect and Download run a worker on
 * context.session and print through context.console. When the worker fails, they print the port's
 * open error with any platform hint. Connect always closes the link afterwards, while Download
 * closes it only on failure and on success reboots the receiver over it.
 */
#include "cli/road_steps.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/platform.h"
#include "cli/usage.h"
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
  // Prints only when the link is not open and an open error code was recorded; a failure after the
  // port opened prints nothing here.
  if (link.IsOpen() || link.LastOpenErrorCode() == 0) return;
  context.console.Line(Stream::Err, context.options.port + ": " + link.LastOpenError());
  const std::string hint = OpenFailureHint(link.LastOpenErrorCode());
  if (!hint.empty()) context.console.Line(Stream::Err, hint);
}

bool Connect(Context& context, ConnectResult* connected) {
  Session& session = context.session;
  session.port = PortFrom(context.options);
  // The session's port and transfer settings must be set before ConnectWorker reads them.
  session.transfer = context.settings;
  context.ui.OnStatus(StatusKind::Step, kConnectingText);
  const ConnectResult result = ConnectWorker(session, context.ui);
  // The title is printed whenever the version is known, even when the connection then fails.
  if (result.versionKnown) context.console.Line(Stream::Out, InfoTitle(result.version));
  const bool ok = result.outcome == Outcome::Done;
  // The receiver's info document is kept in the context only after a successful connect.
  if (ok) context.receiver = ReceiverDocument(result.version, session.receiver);
  if (!ok) ReportOpenFailure(context);
  // Closed on success and failure alike; a caller that needs more than the bool gets the whole
  // result through connected.
  session.link.Close();
  if (connected != nullptr) *connected = result;
  return ok;
}

void CheckOptions::AddTo(CLI::App& app) {
  app.add_flag("--verify", verify,
               "after the burn, read the flash back and compare every byte that was burnt: \"Verified.\",\n"
               "or \"Verify failed: NAME differs at 0xADDRESS\" and no reboot, so the update can be tried again")
      ->group(kUpdateChecksGroup);
  app.add_option("--backup", backup,
                 "before anything is written, save a copy of the whole flash to FILE (complete, or the old\n"
                 "file as it was); if that fails, nothing is written")
      ->type_name("FILE")
      ->group(kUpdateChecksGroup);
  app.add_flag("--force", force,
               "send IMAGE as it is although its chunk chain is not sound (inspect says why), and take a\n"
               "chunk FILE that is empty or begins like an image cut short as a payload")
      ->group(kUpdateChecksGroup);
}

DownloadChecks CheckOptions::Checks() const {
  DownloadChecks checks;
  checks.verify = verify;
  checks.backupPath = backup;
  return checks;
}

int Download(Context& context, const DownloadChoice& choice, const DownloadChecks& checks) {
  CSerialLink& link = context.session.link;
  const DownloadResult result = DownloadWorker(context.session, choice, context.ui, checks);
  if (result.outcome == Outcome::Done) {
    if (!result.verification.empty()) context.console.Line(Stream::Out, result.verification);
    if (!result.status.empty()) context.console.Line(Stream::Out, result.status);
    Reboot(link, kRebootAfterDownload);  // its result is not shown: the download itself is complete
    return kExitOk;
  }
  if (!result.status.empty()) context.console.Line(Stream::Err, result.status);
  ReportOpenFailure(context);
  // Closed only on failure; on success the link stays open for the reboot above.
  link.Close();
  return kExitFailed;
}

}  // namespace torvel::cli
