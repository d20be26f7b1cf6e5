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
  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    const std::vector<std::string> ports = ListSerialPorts();
    if (context.options.json) context.document = PortsDocument(ports);
    for (const std::string& port : ports) context.console.Line(Stream::Out, port);
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand(CLI::App& root) { return std::make_unique<PortsCommand>(root); }

}  // namespace torvel::cli
