#pragma once
// What is known of a serial port: its device, and for a USB adapter the identity that tells it from the
// others on the bench (the device names change with the order adapters were plugged in; these do not).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvel {

struct PortInfo {
  std::string device;           // what the link opens: "/dev/ttyUSB0", "COM3"
  std::string byId;             // Linux: its stable name under /dev/serial/by-id/; empty when there is none
  std::optional<uint16_t> vid;  // the USB vendor id, with pid; none for a port that is not a USB adapter
  std::optional<uint16_t> pid;  // the USB product id
  std::string serial;           // the adapter's serial number; empty when unknown
  std::string manufacturer;     // the adapter's own manufacturer text; empty when unknown
  std::string product;          // the adapter's own product text; empty when unknown
  std::string description;      // one line that names the port for a person: on Windows its friendly name
                                // ("USB-SERIAL CH340 (COM3)"); empty when nothing is known
};

// The serial ports of this machine, in natural order of their devices ("ttyS2" before "ttyS10", "COM2"
// before "COM10"). Linux: every tty with hardware behind it (USB adapters, and built-in ports whose UART the
// kernel found), from sysfs and /dev/serial/by-id. Windows: the Ports class the system knows, and any other
// COM port the system has registered.
std::vector<PortInfo> ListPorts();

// The port among ports that device names, by its device or its stable name; nullptr when none does.
const PortInfo* FindPort(const std::vector<PortInfo>& ports, const std::string& device);

// What is known of the port a user named (a device path, a /dev/serial/by-id link, "COM3"), for logs:
// the port's entry from ListPorts, found through links too; none when the port is not listed.
std::optional<PortInfo> IdentifyPort(const std::string& device);

// "0403:6001" (vendor:product, lower-case hex), or "" when the ids are not known.
std::string UsbIds(const PortInfo& port);

}  // namespace torvel
