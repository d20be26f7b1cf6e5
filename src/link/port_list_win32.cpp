// The port listing on Windows: asks SetupAPI for the Ports class and the registry for the system's list of
// serial ports, and hands the answers to DecodeSetupApiPorts. SetupAPI is loaded from the system folder when
// first needed; the few of its functions used here are declared below as the platform documents them.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "link/port_info.h"
#include "link/setupapi_ports.h"

namespace torvel {

namespace {

// --- SetupAPI, as much of it as the listing needs
using DeviceInfoSet = void*;
struct DeviceInfoData {
  DWORD cbSize;
  GUID classGuid;
  DWORD devInst;
  ULONG_PTR reserved;
};
constexpr DWORD kPresentDevicesOnly = 0x2;     // DIGCF_PRESENT
constexpr DWORD kPropertyHardwareId = 0x1;     // SPDRP_HARDWAREID (REG_MULTI_SZ)
constexpr DWORD kPropertyFriendlyName = 0xC;   // SPDRP_FRIENDLYNAME (REG_SZ)
constexpr DWORD kScopeGlobal = 0x1;            // DICS_FLAG_GLOBAL
constexpr DWORD kDeviceKey = 0x1;              // DIREG_DEV: the device's hardware key, which holds PortName
// The Ports (COM & LPT) setup class.
constexpr GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

using GetClassDevsW = DeviceInfoSet(WINAPI*)(const GUID*, const wchar_t*, HWND, DWORD);
using EnumDeviceInfo = BOOL(WINAPI*)(DeviceInfoSet, DWORD, DeviceInfoData*);
using GetDeviceRegistryPropertyW = BOOL(WINAPI*)(DeviceInfoSet, DeviceInfoData*, DWORD, DWORD*, BYTE*, DWORD, DWORD*);
using GetDeviceInstanceIdW = BOOL(WINAPI*)(DeviceInfoSet, DeviceInfoData*, wchar_t*, DWORD, DWORD*);
using OpenDevRegKey = HKEY(WINAPI*)(DeviceInfoSet, DeviceInfoData*, DWORD, DWORD, DWORD, REGSAM);
using DestroyDeviceInfoList = BOOL(WINAPI*)(DeviceInfoSet);

struct SetupApi {
  GetClassDevsW getClassDevs = nullptr;
  EnumDeviceInfo enumDeviceInfo = nullptr;
  GetDeviceRegistryPropertyW getProperty = nullptr;
  GetDeviceInstanceIdW getInstanceId = nullptr;
  OpenDevRegKey openDevRegKey = nullptr;
  DestroyDeviceInfoList destroyList = nullptr;

  bool Complete() const {
    return getClassDevs && enumDeviceInfo && getProperty && getInstanceId && openDevRegKey && destroyList;
  }
};

template <typename F>
F Function(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once from the system folder only (never from the program's or the current folder), and kept for
// the program's life.
std::optional<SetupApi> LoadSetupApi() {
  HMODULE module = LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module == nullptr) return std::nullopt;
  SetupApi api;
  api.getClassDevs = Function<GetClassDevsW>(module, "SetupDiGetClassDevsW");
  api.enumDeviceInfo = Function<EnumDeviceInfo>(module, "SetupDiEnumDeviceInfo");
  api.getProperty = Function<GetDeviceRegistryPropertyW>(module, "SetupDiGetDeviceRegistryPropertyW");
  api.getInstanceId = Function<GetDeviceInstanceIdW>(module, "SetupDiGetDeviceInstanceIdW");
  api.openDevRegKey = Function<OpenDevRegKey>(module, "SetupDiOpenDevRegKey");
  api.destroyList = Function<DestroyDeviceInfoList>(module, "SetupDiDestroyDeviceInfoList");
  if (!api.Complete()) return std::nullopt;
  return api;
}

const std::optional<SetupApi>& TheSetupApi() {
  static const std::optional<SetupApi> api = LoadSetupApi();
  return api;
}

// --- texts
std::string Utf8(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
  return out;
}

// A REG_SZ or REG_MULTI_SZ read as bytes: its strings, without the terminators it may or may not carry.
std::vector<std::string> Strings(const std::vector<BYTE>& bytes) {
  std::vector<std::string> strings;
  const auto* text = reinterpret_cast<const wchar_t*>(bytes.data());
  const size_t count = bytes.size() / sizeof(wchar_t);
  size_t begin = 0;
  for (size_t i = 0; i <= count; ++i) {
    if (i == count || text[i] == L'\0') {
      if (i > begin) strings.push_back(Utf8(text + begin, i - begin));
      begin = i + 1;
    }
  }
  return strings;
}

// Property texts are short; a larger one is not read rather than read in part.
constexpr DWORD kMostPropertyBytes = 4096;

std::vector<std::string> Property(const SetupApi& api, DeviceInfoSet set, DeviceInfoData& device, DWORD property) {
  std::vector<BYTE> bytes(kMostPropertyBytes);
  DWORD type = 0;
  DWORD size = 0;
  if (!api.getProperty(set, &device, property, &type, bytes.data(), kMostPropertyBytes, &size)) return {};
  if (type != REG_SZ && type != REG_MULTI_SZ) return {};
  bytes.resize(std::min(size, kMostPropertyBytes));
  return Strings(bytes);
}

std::string First(const std::vector<std::string>& strings) { return strings.empty() ? std::string() : strings.front(); }

std::string InstanceId(const SetupApi& api, DeviceInfoSet set, DeviceInfoData& device) {
  wchar_t id[512];
  DWORD length = 0;
  if (!api.getInstanceId(set, &device, id, static_cast<DWORD>(sizeof id / sizeof id[0]), &length)) return {};
  return Utf8(id, wcsnlen(id, sizeof id / sizeof id[0]));
}

std::string RegistryText(HKEY key, const wchar_t* name) {
  std::vector<BYTE> bytes(kMostPropertyBytes);
  DWORD type = 0;
  DWORD size = kMostPropertyBytes;
  if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::string();
  bytes.resize(std::min(size, kMostPropertyBytes));
  return First(Strings(bytes));
}

std::string PortName(const SetupApi& api, DeviceInfoSet set, DeviceInfoData& device) {
  HKEY key = api.openDevRegKey(set, &device, kScopeGlobal, 0, kDeviceKey, KEY_QUERY_VALUE);
  if (key == nullptr || key == INVALID_HANDLE_VALUE) return std::string();
  const std::string name = RegistryText(key, L"PortName");
  RegCloseKey(key);
  return name;
}

std::vector<SetupApiPort> ReadPortsClass() {
  std::vector<SetupApiPort> devices;
  const std::optional<SetupApi>& api = TheSetupApi();
  if (!api) return devices;
  DeviceInfoSet set = api->getClassDevs(&kPortsClass, nullptr, nullptr, kPresentDevicesOnly);
  if (set == nullptr || set == INVALID_HANDLE_VALUE) return devices;
  // The class holds a handful of ports; the bound keeps a misbehaving driver set from running on.
  constexpr DWORD kMostDevices = 1024;
  for (DWORD i = 0; i < kMostDevices; ++i) {
    DeviceInfoData device{};
    device.cbSize = sizeof device;
    if (!api->enumDeviceInfo(set, i, &device)) break;  // ERROR_NO_MORE_ITEMS, or a failure: the end either way
    SetupApiPort port;
    port.portName = PortName(*api, set, device);
    port.friendlyName = First(Property(*api, set, device, kPropertyFriendlyName));
    port.hardwareIds = Property(*api, set, device, kPropertyHardwareId);
    port.instanceId = InstanceId(*api, set, device);
    devices.push_back(std::move(port));
  }
  api->destroyList(set);
  return devices;
}

// HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: every serial port a driver has started, its data the COM name.
std::vector<std::string> ReadSerialComm() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return names;
  constexpr DWORD kMostValues = 1024;
  for (DWORD i = 0; i < kMostValues; ++i) {
    wchar_t valueName[256];
    DWORD nameLength = static_cast<DWORD>(sizeof valueName / sizeof valueName[0]);
    std::vector<BYTE> data(kMostPropertyBytes);
    DWORD type = 0;
    DWORD size = kMostPropertyBytes;
    const LONG result = RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, data.data(), &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS || type != REG_SZ) continue;
    data.resize(std::min(size, kMostPropertyBytes));
    names.push_back(First(Strings(data)));
  }
  RegCloseKey(key);
  return names;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<PortInfo> ListPorts() { return DecodeSetupApiPorts(ReadPortsClass(), ReadSerialComm()); }

std::optional<PortInfo> IdentifyPort(const std::string& device) {
  // "com3" and "\\.\COM3" name COM3, as the serial backend opens them.
  std::string name = Upper(device);
  const std::string prefix = "\\\\.\\";
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  const std::vector<PortInfo> ports = ListPorts();
  const PortInfo* port = FindPort(ports, name);
  return port != nullptr ? std::optional<PortInfo>(*port) : std::nullopt;
}

}  // namespace torvel
