#pragma once
// Which serial ports a Linux machine has and what is behind each, decoded from what was read under
// /sys/class/tty and /dev/serial/by-id. No I/O here: the reader (port_list_posix.cpp) only gathers the texts,
// so the decoding is tested over recorded trees of real adapters.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/port_info.h"

namespace torvel {

// The attribute files of one device folder that the decoding reads, by file name, as read (newline and all):
// idVendor, idProduct, manufacturer, product, serial.
using SysfsAttributes = std::map<std::string, std::string>;

// What was read of one /sys/class/tty/NAME.
struct SysfsTty {
  std::string name;                     // "ttyUSB0"
  bool hasDevice = false;               // NAME/device exists: hardware behind it (a console or a
                                        // pseudo-terminal has none)
  std::optional<std::string> uartType;  // NAME/type, which only a port of the kernel's serial core has; "0"
                                        // there is a port the driver registered without finding a UART
  std::vector<SysfsAttributes> folders; // NAME/device's folder and each one above it, nearest first
};

// One link of /dev/serial/by-id.
struct ByIdLink {
  std::string name;    // "usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0"
  std::string target;  // as the link holds it: "../../ttyUSB0"
};

// The attribute files a reader gathers from each folder.
extern const char* const kSysfsUsbAttributes[5];

// The ports behind ttys, each with its USB identity (from the nearest folder that has idVendor and idProduct)
// and its by-id name, in natural order of their devices "/dev/NAME". A tty without a device, a serial-core
// port of UART type 0, and a name that is not a plain kernel name are left out; a link whose name is not
// plain printable ASCII is not taken as a stable name.
std::vector<PortInfo> DecodeSysfsPorts(const std::vector<SysfsTty>& ttys, const std::vector<ByIdLink>& links);

}  // namespace torvel
