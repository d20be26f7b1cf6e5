/*
 * Finds a port in a listing by its device or its stable name, and formats a USB adapter's vendor
 * and product ids as lower-case hex.
 */
#include "link/port_info.h"

#include <cstdio>

namespace torvel {

const PortInfo* FindPort(const std::vector<PortInfo>& ports, const std::string& device) {
  // An empty name would match every port with no stable name, so it matches none.
  if (device.empty()) return nullptr;
  for (const PortInfo& port : ports) {
    if (port.device == device || port.byId == device) return &port;
  }
  return nullptr;
}

std::string UsbIds(const PortInfo& port) {
  if (!port.vid || !port.pid) return std::string();
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(*port.vid), static_cast<unsigned>(*port.pid));
  return ids;
}

}  // namespace torvel
