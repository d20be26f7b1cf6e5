// What the port listing decodes, as a hostile adapter or system could give it: the sysfs texts a Linux reader
// gathers and the answers SetupAPI gives on Windows. One record a line, its first word saying what it is:
//   tty NAME | device | type TEXT | folder | attr NAME TEXT | link NAME TARGET            (sysfs)
//   port NAME | friendly TEXT | hwid TEXT | instance TEXT | serialcomm TEXT               (SetupAPI)
// Whatever comes in, every text that goes out must be fit to show (clean UTF-8, no control character,
// bounded), every port listed once and in order, and ids known in pairs.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "link/port_info.h"
#include "link/port_text.h"
#include "link/setupapi_ports.h"
#include "link/sysfs_ports.h"

namespace {

using namespace torvel;

bool Clean(const std::string& text) { return CleanPortText(text) == text; }

void CheckPorts(const std::vector<PortInfo>& ports, const std::string& devicePrefix) {
  std::set<std::string> devices;
  for (size_t i = 0; i < ports.size(); ++i) {
    const PortInfo& p = ports[i];
    FUZZ_CHECK(p.device.rfind(devicePrefix, 0) == 0 && p.device.size() > devicePrefix.size());
    FUZZ_CHECK(devices.insert(p.device).second);
    if (i > 0) FUZZ_CHECK(!NaturalLess(p.device, ports[i - 1].device));
    FUZZ_CHECK(Clean(p.device) && Clean(p.byId) && Clean(p.serial) && Clean(p.manufacturer) && Clean(p.product) &&
               Clean(p.description));
    FUZZ_CHECK(p.byId.empty() || p.byId.rfind("/dev/serial/by-id/", 0) == 0);
    FUZZ_CHECK(p.vid.has_value() == p.pid.has_value());
    FUZZ_CHECK(p.serial.empty() || p.vid.has_value());
    FUZZ_CHECK(FindPort(ports, p.device) == &p);
  }
}

// "word rest": the first word and what follows its blank.
std::pair<std::string, std::string> Split(const std::string& line) {
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return {line, std::string()};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<SysfsTty> ttys;
  std::vector<ByIdLink> links;
  std::vector<SetupApiPort> devices;
  std::vector<std::string> serialComm;

  size_t at = 0;
  while (at <= input.size()) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    const auto [word, rest] = Split(input.substr(at, end - at));
    at = end + 1;
    if (word == "tty") {
      ttys.push_back({rest, false, std::nullopt, {{}}});
    } else if (ttys.empty()) {
      // sysfs records need a tty first
    } else if (word == "device") {
      ttys.back().hasDevice = true;
    } else if (word == "type") {
      ttys.back().uartType = rest;
    } else if (word == "folder") {
      ttys.back().folders.emplace_back();
    } else if (word == "attr") {
      const auto [name, text] = Split(rest);
      ttys.back().folders.back()[name] = text;
    }
    if (word == "link") {
      const auto [name, target] = Split(rest);
      links.push_back({name, target});
    } else if (word == "port") {
      devices.push_back({rest, {}, {}, {}});
    } else if (word == "serialcomm") {
      serialComm.push_back(rest);
    } else if (!devices.empty() && word == "friendly") {
      devices.back().friendlyName = rest;
    } else if (!devices.empty() && word == "hwid") {
      devices.back().hardwareIds.push_back(rest);
    } else if (!devices.empty() && word == "instance") {
      devices.back().instanceId = rest;
    }
  }

  CheckPorts(DecodeSysfsPorts(ttys, links), "/dev/");
  const std::vector<PortInfo> com = DecodeSetupApiPorts(devices, serialComm);
  CheckPorts(com, "COM");
  for (const PortInfo& p : com) FUZZ_CHECK(p.byId.empty() && p.manufacturer.empty() && p.product.empty());
  return 0;
}
