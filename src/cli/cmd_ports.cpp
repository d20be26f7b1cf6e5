// ports: the serial devices found on this machine, one per line with what is known of each.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "link/port_info.h"

namespace torvel::cli {

namespace {

// "/dev/ttyUSB0  0403:6001  FTDI  FT232R USB UART  serial A10K3LZQ  /dev/serial/by-id/usb-FTDI_...":
// the device, then what is known, two blanks between the parts (a maker's or product's text has blanks of
// its own). A port without a maker's or product's text shows its description instead (on Windows the
// friendly name, "USB-SERIAL CH340 (COM3)"; on Linux "built-in serial port").
std::string PortLine(const PortInfo& port) {
  std::string line = port.device;
  const auto add = [&line](const std::string& part) {
    if (!part.empty()) line += "  " + part;
  };
  add(UsbIds(port));
  add(port.manufacturer);
  add(port.product);
  if (port.manufacturer.empty() && port.product.empty()) add(port.description);
  if (!port.serial.empty()) add("serial " + port.serial);
  add(port.byId);
  return line;
}

class PortsCommand : public Command {
 public:
  explicit PortsCommand(CLI::App& root)
      : Command(root, "ports", "list the serial devices found, one per line with what is known of each") {}

  bool TalksToReceiver() const override { return false; }
  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    const std::vector<PortInfo> ports = ListPorts();
    if (context.options.json) context.document = PortsDocument(ports);
    for (const PortInfo& port : ports) context.console.Line(Stream::Out, PortLine(port));
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakePortsCommand(CLI::App& root) { return std::make_unique<PortsCommand>(root); }

}  // namespace torvel::cli
