#pragma once
// The user's choice of port, rate and parity, read by every road when it opens the link.
#include <array>
#include <cstdint>
#include <string>

#include "link/serial_link.h"

namespace torvel {

// The rates of the port page, in its order (index 12 is the default).
constexpr std::array<int32_t, 13> kBaudRates = {110,   300,   600,   1200,  2400,  4800, 9600,
                                                14400, 19200, 38400, 56000, 57600, 115200};
// Parity codes by the order of the page's list: "None", "Even", "Odd", "Mark", "Space".
constexpr std::array<int32_t, 5> kParityCodes = {kParityNone, kParityEven, kParityOdd, kParityMark, kParitySpace};
constexpr std::array<const char*, 5> kParityNames = {"None", "Even", "Odd", "Mark", "Space"};

struct PortSettings {
  std::string device;         // the device opened: a path here, "COMn" on Windows
  int32_t portIndex = 0;      // 0-based index in the page's port list
  int32_t baudRate = 115200;
  int32_t parity = kParityEven;
};

}  // namespace torvel
