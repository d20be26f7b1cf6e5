#pragma once
// How torvel-cli runs a command: on every receiver given, each with its own connection, session, road and
// trace, with the same arguments and settings. One receiver is a run of one: its lines as the command prints
// them, nothing added. Several (--port given more than once) run at once, each on a thread of its own: every
// line is prefixed "DEVICE: " (the port as given), on a terminal the live bars are one row per receiver, one
// whole image is prepared once for all of them, and the run ends with "DEVICE: ok" or "DEVICE: failed" per
// receiver, in the order given. A receiver that fails, vanishes or is stopped never disturbs the others; an
// interrupt stops them all at their next wait.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command.h"

namespace torvel::cli {

// The trace file of one receiver when several share --trace FILE: FILE.DEVICE, the device's path with every
// character that cannot stand in a file name made '_' ("trace.log._dev_ttyUSB0", "trace.log.COM3").
std::string TracePathFor(const std::string& tracePath, const std::string& device);

// Runs command on every receiver of checked.options, after its arguments have been checked with checked (its
// settings and what CheckArguments prepared); out is where the texts go (stderr with --json, whose document
// goes to stdout), live whether it is a terminal. One receiver: the command's exit status; several: kExitOk
// only when every receiver succeeded, else kExitFailed.
int RunOnEveryPort(Command& command, const Context& checked, std::FILE* out, std::FILE* err, bool live);

}  // namespace torvel::cli
