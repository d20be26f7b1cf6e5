// The port listing on Linux: reads what DecodeSysfsPorts decodes, and nothing more.
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "link/port_info.h"
#include "link/sysfs_ports.h"

namespace torvel {

namespace {

// Sysfs attributes are at most a page; nothing longer is read.
constexpr std::streamsize kMostAttributeBytes = 4096;
// A USB adapter's tty lies three or four folders below its USB device; a bound keeps a looping or odd tree
// from walking on.
constexpr int kMostFoldersUp = 16;

// Tests only: TORVEL_TEST_SYSFS_ROOT=DIR reads DIR/sys/class/tty and DIR/dev/serial/by-id instead of the
// machine's, so that the listing is tested over recorded trees of adapters the test machine lacks. It
// changes only what is listed, never what is opened: devices stay "/dev/NAME" and stable names
// "/dev/serial/by-id/NAME". A user never needs it; it is not read in a set-user-id program.
std::string TreeRoot() {
  const char* root = secure_getenv("TORVEL_TEST_SYSFS_ROOT");
  if (root == nullptr || root[0] != '/') return std::string();
  char resolved[PATH_MAX];
  return realpath(root, resolved) != nullptr ? std::string(resolved) : std::string();
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

std::optional<std::string> ReadAttribute(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMostAttributeBytes), '\0');
  in.read(&text[0], kMostAttributeBytes);
  text.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
  return text;
}

std::optional<std::string> Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

// The device's folder and those above it, up to the top of root's /sys/devices; each with the attribute
// files the decoder reads, ending at the first that names a USB vendor.
std::vector<SysfsAttributes> FoldersUp(const std::string& devicePath, const std::string& root) {
  std::vector<SysfsAttributes> folders;
  const std::string top = root + "/sys/devices/";
  std::optional<std::string> folder = Resolved(devicePath);
  for (int level = 0; folder && folder->rfind(top, 0) == 0 && level < kMostFoldersUp; ++level) {
    SysfsAttributes attributes;
    for (const char* name : kSysfsUsbAttributes) {
      if (std::optional<std::string> text = ReadAttribute(*folder + "/" + name)) attributes[name] = *text;
    }
    const bool usbDevice = attributes.count("idVendor") != 0;
    folders.push_back(std::move(attributes));
    if (usbDevice) break;
    folder = folder->substr(0, folder->find_last_of('/'));
  }
  return folders;
}

std::vector<SysfsTty> ReadTtys(const std::string& root) {
  std::vector<SysfsTty> ttys;
  const std::string classFolder = root + "/sys/class/tty/";
  for (const std::string& name : Entries(classFolder)) {
    SysfsTty tty;
    tty.name = name;
    const std::string device = classFolder + name + "/device";
    struct stat info {};
    tty.hasDevice = stat(device.c_str(), &info) == 0;
    if (!tty.hasDevice) continue;  // a console or pseudo-terminal: nothing more to read
    tty.uartType = ReadAttribute(classFolder + name + "/type");
    tty.folders = FoldersUp(device, root);
    ttys.push_back(std::move(tty));
  }
  return ttys;
}

std::vector<ByIdLink> ReadByIdLinks(const std::string& root) {
  std::vector<ByIdLink> links;
  const std::string folder = root + "/dev/serial/by-id/";
  for (const std::string& name : Entries(folder)) {
    char target[PATH_MAX];
    const ssize_t n = readlink((folder + name).c_str(), target, sizeof target - 1);
    if (n > 0) links.push_back({name, std::string(target, static_cast<size_t>(n))});
  }
  return links;
}

}  // namespace

std::vector<PortInfo> ListPorts() {
  const std::string root = TreeRoot();
  return DecodeSysfsPorts(ReadTtys(root), ReadByIdLinks(root));
}

std::optional<PortInfo> IdentifyPort(const std::string& device) {
  const std::vector<PortInfo> ports = ListPorts();
  const PortInfo* port = FindPort(ports, device);
  // Another link to a listed port (one of udev's other names, or the user's own) names the same tty.
  if (port == nullptr) {
    if (const std::optional<std::string> resolved = Resolved(device)) port = FindPort(ports, *resolved);
  }
  return port != nullptr ? std::optional<PortInfo>(*port) : std::nullopt;
}

}  // namespace torvel
