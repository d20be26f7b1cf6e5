#include <string>
#include <vector>

#include "link/port_settings.h"

namespace torvel {

std::vector<std::string> ListSerialPorts() {
  // Every name the port page offers, present or not: opening is what tells whether one exists.
  constexpr int kPortCount = 32;
  std::vector<std::string> ports;
  ports.reserve(kPortCount);
  for (int n = 1; n <= kPortCount; ++n) ports.push_back("COM" + std::to_string(n));
  return ports;
}

}  // namespace torvel
