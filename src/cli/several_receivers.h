#pragma once
// One command on several receivers at once (--port given more than once): every receiver gets its own
// connection, session, road and thread, with the same arguments and settings; one whole image is prepared
// once for all of them. Every line is prefixed "DEVICE: " (the port as given); on a terminal the live bars
// are one row per receiver. The run ends with "DEVICE: ok" or "DEVICE: failed" per receiver, in the order
// given. A receiver that fails, vanishes or is stopped never disturbs the others; an interrupt stops them all
// at their next wait.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"

namespace torvel::cli {

// The trace file of one receiver when several share --trace FILE: FILE.DEVICE, the device's path with every
// character that cannot stand in a file name made '_' ("trace.log._dev_ttyUSB0", "trace.log.COM3").
std::string TracePathFor(const std::string& tracePath, const std::string& device);

// Runs command on every port of options.ports, after its arguments have been checked with checked (its
// settings and what CheckArguments prepared). kExitOk only when every receiver succeeded, else kExitFailed.
int RunOnEveryPort(Command& command, const GlobalOptions& options, const Context& checked, std::FILE* out,
                   std::FILE* err, bool live);

}  // namespace torvel::cli
