/*
 * Shared command plumbing: the usage-error report, and the tie between each Command and the CLI11
 * subcommand it registers on root, through which its selection and name are read.
 */
#include "cli/command.h"

#include <CLI/CLI.hpp>

#include "cli/usage.h"

namespace torvel::cli {

int UsageError(Console& console, const std::string& text) {
  console.Line(Stream::Err, "torvel-cli: " + text);
  console.Line(Stream::Err, kTryHelp);
  return kExitUsage;
}

Command::Command(CLI::App& root, const std::string& name, const std::string& description)
    : app_(root.add_subcommand(name, description)) {}

bool Command::Selected() const { return app_->parsed(); }

std::string Command::Name() const { return app_->get_name(); }

int Command::CheckArguments(Context&) { return kExitOk; }

}  // namespace torvel::cli
