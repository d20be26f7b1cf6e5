#include "link/sysfs_ports.h"

#include <algorithm>
#include <cctype>

#include "link/port_text.h"

namespace torvel {

const char* const kSysfsUsbAttributes[5] = {"idVendor", "idProduct", "manufacturer", "product", "serial"};

namespace {

constexpr size_t kMostNameLength = 64;

// Kernel tty names are letters, digits and a few marks ("ttyUSB0", "ttyAMA0", "rfcomm0").
bool PlainTtyName(const std::string& name) {
  if (name.empty() || name.size() > kMostNameLength || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':';
  });
}

// udev writes these names with every unusual byte escaped; one that is not printable ASCII is not one of its
// names and would not be shown faithfully.
bool PlainLinkName(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return std::all_of(name.begin(), name.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '/'; });
}

std::string Attribute(const SysfsAttributes& folder, const char* name) {
  const auto it = folder.find(name);
  return it == folder.end() ? std::string() : CleanPortText(it->second);
}

bool UartAbsent(const std::optional<std::string>& uartType) {
  if (!uartType) return false;
  const std::string type = CleanPortText(*uartType);
  return !type.empty() && std::all_of(type.begin(), type.end(), [](char c) { return c == '0'; });
}

// The USB device above the tty: the nearest folder with both ids.
const SysfsAttributes* UsbDevice(const SysfsTty& tty) {
  for (const SysfsAttributes& folder : tty.folders) {
    const auto vid = folder.find("idVendor");
    const auto pid = folder.find("idProduct");
    if (vid != folder.end() && pid != folder.end() && ParseHex16(vid->second) && ParseHex16(pid->second))
      return &folder;
  }
  return nullptr;
}

std::string UsbDescription(const PortInfo& port) {
  std::string text = port.manufacturer;
  if (!port.product.empty()) text += (text.empty() ? "" : " ") + port.product;
  if (text.empty()) text = "USB serial adapter " + UsbIds(port);
  if (!port.serial.empty()) text += ", serial " + port.serial;
  return CleanPortText(text);  // within the bound again
}

PortInfo Decode(const SysfsTty& tty) {
  PortInfo port;
  port.device = "/dev/" + tty.name;
  if (const SysfsAttributes* usb = UsbDevice(tty)) {
    port.vid = ParseHex16(usb->at("idVendor"));
    port.pid = ParseHex16(usb->at("idProduct"));
    port.manufacturer = Attribute(*usb, "manufacturer");
    port.product = Attribute(*usb, "product");
    port.serial = Attribute(*usb, "serial");
    port.description = UsbDescription(port);
  } else if (tty.uartType) {
    port.description = "built-in serial port";
  }
  return port;
}

// The tty a link points to: the last part of its target.
std::string TargetName(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  return slash == std::string::npos ? target : target.substr(slash + 1);
}

}  // namespace

std::vector<PortInfo> DecodeSysfsPorts(const std::vector<SysfsTty>& ttys, const std::vector<ByIdLink>& links) {
  std::vector<PortInfo> ports;
  for (const SysfsTty& tty : ttys) {
    if (!tty.hasDevice || !PlainTtyName(tty.name) || UartAbsent(tty.uartType)) continue;
    ports.push_back(Decode(tty));
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.device, b.device); });
  ports.erase(std::unique(ports.begin(), ports.end(),
                          [](const PortInfo& a, const PortInfo& b) { return a.device == b.device; }),
              ports.end());

  // Links in name order, so that the same tree always gives the same name when two point at one tty.
  std::vector<ByIdLink> sorted = links;
  std::sort(sorted.begin(), sorted.end(), [](const ByIdLink& a, const ByIdLink& b) { return a.name < b.name; });
  for (const ByIdLink& link : sorted) {
    if (!PlainLinkName(link.name)) continue;
    const std::string device = "/dev/" + TargetName(link.target);
    for (PortInfo& port : ports) {
      if (port.device == device && port.byId.empty()) port.byId = "/dev/serial/by-id/" + link.name;
    }
  }
  return ports;
}

}  // namespace torvel
