#include "link/setupapi_ports.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "link/port_text.h"

namespace torvel {

namespace {

constexpr int kMostComNumber = 256;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "COM3" (any case, no blanks) as "COM3"; none for anything else, "COM0" and "COM03" included.
std::optional<std::string> ComName(const std::string& text) {
  const std::string name = Upper(text);
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0 || name[3] == '0') return std::nullopt;
  int number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
    number = number * 10 + (name[i] - '0');
  }
  if (number < 1 || number > kMostComNumber) return std::nullopt;
  return name;
}

// The "(COMn)" a friendly name ends with.
std::optional<std::string> ComNameInFriendlyName(const std::string& friendlyName) {
  const std::string name = CleanPortText(friendlyName);
  if (name.empty() || name.back() != ')') return std::nullopt;
  const size_t open = name.find_last_of('(');
  if (open == std::string::npos) return std::nullopt;
  return ComName(name.substr(open + 1, name.size() - open - 2));
}

// The four hexadecimal digits after key ("VID_") in an id: "USB\VID_1A86&PID_7523", "FTDIBUS\VID_0403+PID_6001".
std::optional<uint16_t> IdAfter(const std::string& id, const std::string& key) {
  const std::string upper = Upper(id);
  const size_t at = upper.find(key);
  if (at == std::string::npos || at + key.size() + 4 > upper.size()) return std::nullopt;
  const size_t end = at + key.size() + 4;
  // "VID_12345" is not an id of four digits.
  if (end < upper.size() && std::isxdigit(static_cast<unsigned char>(upper[end]))) return std::nullopt;
  return ParseHex16(upper.substr(at + key.size(), 4));
}

// A USB device's instance id is "USB\VID_xxxx&PID_xxxx\SERIAL" when the device has a serial number, and
// ends with an instance part of the system's making, which holds '&', when it has none.
std::string SerialOf(const std::string& instanceId) {
  const std::string id = CleanPortText(instanceId);
  if (Upper(id).rfind("USB\\VID_", 0) != 0) return std::string();
  const size_t last = id.find_last_of('\\');
  if (last == std::string::npos || last + 1 >= id.size()) return std::string();
  const std::string part = id.substr(last + 1);
  return part.find('&') == std::string::npos ? CleanPortText(part) : std::string();
}

PortInfo Decode(const SetupApiPort& device, const std::string& com) {
  PortInfo port;
  port.device = com;
  port.description = CleanPortText(device.friendlyName);
  std::vector<std::string> ids = device.hardwareIds;
  ids.push_back(device.instanceId);
  for (const std::string& id : ids) {
    const std::optional<uint16_t> vid = IdAfter(id, "VID_");
    const std::optional<uint16_t> pid = IdAfter(id, "PID_");
    if (vid && pid) {
      port.vid = vid;
      port.pid = pid;
      break;
    }
  }
  if (port.vid) port.serial = SerialOf(device.instanceId);
  return port;
}

}  // namespace

std::vector<PortInfo> DecodeSetupApiPorts(const std::vector<SetupApiPort>& devices,
                                          const std::vector<std::string>& otherComPorts) {
  std::vector<PortInfo> ports;
  const auto listed = [&](const std::string& com) { return FindPort(ports, com) != nullptr; };
  for (const SetupApiPort& device : devices) {
    std::optional<std::string> com = ComName(CleanPortText(device.portName));
    if (!com) com = ComNameInFriendlyName(device.friendlyName);
    if (com && !listed(*com)) ports.push_back(Decode(device, *com));
  }
  for (const std::string& name : otherComPorts) {
    const std::optional<std::string> com = ComName(CleanPortText(name));
    if (!com || listed(*com)) continue;
    PortInfo port;
    port.device = *com;
    ports.push_back(port);
  }
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return NaturalLess(a.device, b.device); });
  return ports;
}

}  // namespace torvel
