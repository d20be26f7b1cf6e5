#pragma once
// Which COM ports a Windows machine has and what is behind each, decoded from what SetupAPI and the registry
// told of them. No I/O here: the reader (port_list_win32.cpp) only gathers the texts, so the decoding is
// tested on any platform.
#include <string>
#include <vector>

#include "link/port_info.h"

namespace torvel {

// What was read of one device of the Ports class, as UTF-8.
struct SetupApiPort {
  std::string portName;                  // the PortName value of its device key: "COM3" ("LPT1" for a printer port)
  std::string friendlyName;              // its friendly name: "USB-SERIAL CH340 (COM3)"
  std::vector<std::string> hardwareIds;  // its hardware ids, most specific first: "USB\VID_1A86&PID_7523&REV_0254"
  std::string instanceId;                // its instance id: "USB\VID_1A86&PID_7523\5&2F3B4E7&0&2"
};

// The COM ports among devices, each with its friendly name as description, the USB ids of its hardware ids
// and the serial number its instance id carries (a generated instance part, with '&' in it, is none); then
// every name of otherComPorts (the system's own list of serial ports, which also holds ports no driver put
// in the Ports class) not listed yet, with only its device. A device whose port is not "COMn" (n from 1 to
// 256), from its PortName or else from the "(COMn)" its friendly name ends with, is left out. Sorted by
// number; one entry per port.
std::vector<PortInfo> DecodeSetupApiPorts(const std::vector<SetupApiPort>& devices,
                                          const std::vector<std::string>& otherComPorts);

}  // namespace torvel
