// ports: the serial devices found on this machine, one per line.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "link/port_settings.h"

namespace torvel::cli {

namespace {

class PortsCommand : public Command {
 public:
  explicit PortsCommand(CLI::App& root) : Command(root, "ports", "list the serial devices found, one per line") {}

  bool TalksToReceiver() const override { return false; }

  int Run(Context& context) override {
    for (const std::string& port : ListSerialPorts()) context.console.Line(Stream::Out, port);
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand(CLI::App& root) { return std::make_unique<PortsCommand>(root); }

}  // namespace torvel::cli
