#pragma once
// What the wizard does around the roads, in torvel-cli's terms: the connect road ("Connect to STB, Please
// Wait ", probe, information query, port closed), the download road and its ending (reboot after success,
// port closed after a failure), and the operating system's reason when a port could not be opened.
#include <string>

#include "cli/command.h"
#include "link/port_settings.h"
#include "workflow/image_texts.h"
#include "workflow/roads.h"

namespace torvel::cli {

PortSettings PortFrom(const GlobalOptions& options);

// Fills the session's port and transfer settings from the context and runs the connect road; prints the
// title the receiver's version gives. The port is closed afterwards either way. False after the failure has
// been printed. result, when given, receives what the connect road learnt.
bool Connect(Context& context, ConnectResult* result = nullptr);

// --verify, --backup FILE and --force, which both update commands take.
struct CheckOptions {
  bool verify = false;
  std::string backup;
  bool force = false;  // an unsound image sent, a chunk file that looks wrong taken, as they are

  void AddTo(CLI::App& app);
  DownloadChecks Checks() const;
};

// Runs the download road with choice; after a good download prints the status text and reboots the
// receiver, after a failed one prints the status text and closes the port. kExitOk or kExitFailed.
int Download(Context& context, const DownloadChoice& choice, const DownloadChecks& checks = {});

// After a road failed: when the last Open of the link failed, the system's reason on a line of its own, and
// the hint for it when there is one.
void ReportOpenFailure(Context& context);

}  // namespace torvel::cli
