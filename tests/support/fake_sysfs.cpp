/*
 * Builds recorded sysfs trees for a few serial adapters and for the machine's built-in ports, and
 * writes any set of them into a fresh temporary folder. Each tree is a list of entries: an entry
 * with a link becomes a symbolic link holding that target text, and any other entry becomes a file
 * holding its text. Each tree function builds its tree on the first call and then returns that
 * same object. FakeSysfs writes the trees in the order given, then names the folder in
 * TORVEL_TEST_SYSFS_ROOT, and its destructor clears the variable and removes the folder.
 */
#include "support/fake_sysfs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace torvel::test {

namespace {

namespace fs = std::filesystem;

// Every adapter hangs below this one controller path, so every adapter tree carries the same root
// hub files. The paths have no leading slash, so they join onto the fake root.
const std::string kPci = "sys/devices/pci0000:00/0000:00:14.0/usb1";

// The root hub above every adapter has ids and texts of its own; the listing must take the adapter's.
SysfsTree WithRootHub(SysfsTree tree) {
  tree.push_back({kPci + "/idVendor", "", "1d6b\n"});
  tree.push_back({kPci + "/idProduct", "", "0002\n"});
  tree.push_back({kPci + "/manufacturer", "", "Linux 6.1.0-13-amd64 xhci-hcd\n"});
  tree.push_back({kPci + "/product", "", "xHCI Host Controller\n"});
  tree.push_back({kPci + "/serial", "", "0000:00:14.0\n"});
  return tree;
}

// A usb-serial tty (ttyUSBn): class link, its device link to the usb-serial port below the interface, and the
// USB device's attribute files, the absent ones left out.
SysfsTree UsbSerial(const std::string& tty, const std::string& usbPort, const std::string& vid,
                    const std::string& pid, const std::string& manufacturer, const std::string& product,
                    const std::string& serial, const std::string& byId) {
  const std::string usb = kPci + "/" + usbPort;
  // For ttyUSB0 on port 1-2 this gives
  // sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0.
  const std::string ttyFolder = usb + "/" + usbPort + ":1.0/" + tty + "/tty/" + tty;
  // substr(4) drops the leading "sys/". The class link sits two folders below the root, so
  // "../../devices/..." resolves back to the tty folder. Likewise, the device link climbs three
  // folders from the tty folder to the interface and then names the usb-serial port folder.
  SysfsTree tree = {
      {"sys/class/tty/" + tty, "../../" + ttyFolder.substr(4), ""},
      {ttyFolder + "/device", "../../../" + tty, ""},
      {ttyFolder + "/dev", "", "188:0\n"},
      {usb + "/" + usbPort + ":1.0/bInterfaceNumber", "", "00\n"},
      {usb + "/idVendor", "", vid + "\n"},
      {usb + "/idProduct", "", pid + "\n"},
      {"dev/serial/by-id/" + byId, "../../" + tty, ""},
  };
  // An empty text stands for an attribute the adapter lacks, so no file is written for it; the
  // CH340 tree uses this for its maker and serial.
  if (!manufacturer.empty()) tree.push_back({usb + "/manufacturer", "", manufacturer + "\n"});
  if (!product.empty()) tree.push_back({usb + "/product", "", product + "\n"});
  if (!serial.empty()) tree.push_back({usb + "/serial", "", serial + "\n"});
  // The root hub entries come after the adapter's own entries.
  return WithRootHub(tree);
}

// Creates the parent folders first, so entries may come in any order. The caller skips paths that
// already exist, because create_symlink fails on an existing path. Files are written in binary so
// that their texts keep the newlines exactly as given.
void Write(const std::string& root, const TreeEntry& entry) {
  const fs::path path = fs::path(root) / entry.path;
  fs::create_directories(path.parent_path());
  if (!entry.link.empty()) {
    fs::create_symlink(entry.link, path);
  } else {
    std::ofstream(path, std::ios::binary) << entry.text;
  }
}

}  // namespace

const SysfsTree& FtdiTree() {
  // Built on the first call and kept for the rest of the process.
  static const SysfsTree tree = UsbSerial("ttyUSB0", "1-2", "0403", "6001", "FTDI", "FT232R USB UART", "A10K3LZQ",
                                          "usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0");
  return tree;
}

const SysfsTree& Ch340Tree() {
  static const SysfsTree tree =
      UsbSerial("ttyUSB1", "1-3", "1a86", "7523", "", "USB Serial", "", "usb-1a86_USB_Serial-if00-port0");
  return tree;
}

const SysfsTree& Cp210xTree() {
  static const SysfsTree tree =
      UsbSerial("ttyUSB2", "1-4", "10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "0001",
                "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0");
  return tree;
}

const SysfsTree& AcmTree() {
  static const SysfsTree tree = [] {
    const std::string usb = kPci + "/1-5";
    // Unlike the usb-serial trees, the tty sits directly below the interface folder. Its device
    // link climbs to 1-5 and names 1-5:1.0, the interface itself, and there is no product file.
    const std::string ttyFolder = usb + "/1-5:1.0/tty/ttyACM0";
    return WithRootHub({
        {"sys/class/tty/ttyACM0", "../../" + ttyFolder.substr(4), ""},
        {ttyFolder + "/device", "../../../1-5:1.0", ""},
        {usb + "/1-5:1.0/bInterfaceNumber", "", "00\n"},
        {usb + "/idVendor", "", "2341\n"},
        {usb + "/idProduct", "", "0043\n"},
        {usb + "/manufacturer", "", "Arduino (www.arduino.cc)\n"},
        {usb + "/serial", "", "75833353035351F0D1A1\n"},
        {"dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351F0D1A1-if00", "../../ttyACM0", ""},
    });
  }();
  return tree;
}

const SysfsTree& BuiltInTree() {
  static const SysfsTree tree = [] {
    SysfsTree t = {
        // The UART the PC's board has, found by the 8250 driver through its firmware's table.
        {"sys/class/tty/ttyS0", "../../devices/pnp0/00:04/tty/ttyS0", ""},
        {"sys/devices/pnp0/00:04/tty/ttyS0/device", "../../../00:04", ""},
        {"sys/devices/pnp0/00:04/tty/ttyS0/type", "", "4\n"},
        {"sys/devices/pnp0/00:04/id", "", "PNP0501\n"},
        // A console and the pseudo-terminal master: no hardware.
        {"sys/class/tty/tty0", "../../devices/virtual/tty/tty0", ""},
        {"sys/devices/virtual/tty/tty0/dev", "", "4:0\n"},
        {"sys/class/tty/ptmx", "../../devices/virtual/tty/ptmx", ""},
        {"sys/devices/virtual/tty/ptmx/dev", "", "5:2\n"},
    };
    // The ports the driver registers whether or not a UART answers there.
    for (const char* name : {"ttyS1", "ttyS2", "ttyS3"}) {
      // ttyS1 to ttyS3 all link to the one platform serial8250 device and carry the same type
      // text.
      const std::string folder = std::string("sys/devices/platform/serial8250/tty/") + name;
      t.push_back({std::string("sys/class/tty/") + name, "../../devices/platform/serial8250/tty/" + std::string(name), ""});
      t.push_back({folder + "/device", "../../../serial8250", ""});
      t.push_back({folder + "/type", "", "0\n"});
    }
    return t;
  }();
  return tree;
}

FakeSysfs::FakeSysfs(const std::vector<SysfsTree>& trees) {
  // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the path of the
  // folder it created.
  std::string pattern = (fs::temp_directory_path() / "torvel-sysfs-XXXXXX").string();
  // ADD_FAILURE marks the test failed but lets construction go on.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot make a folder for the fake sysfs";
  root_ = pattern;
  std::error_code ignored;
  // Trees are written in the order given and each tree in entry order, so for a path that appears
  // twice the first entry wins.
  for (const SysfsTree& tree : trees) {
    for (const TreeEntry& entry : tree) {
      // Trees share their root hub: a file written twice holds the same text.
      if (!fs::exists(fs::path(root_) / entry.path, ignored)) Write(root_, entry);
    }
  }
  // Set only after every entry is written, and it overwrites any earlier value.
  setenv("TORVEL_TEST_SYSFS_ROOT", root_.c_str(), 1);
}

FakeSysfs::~FakeSysfs() {
  // The variable is cleared first. Because remove_all is given an error_code, a failed removal
  // goes unreported.
  unsetenv("TORVEL_TEST_SYSFS_ROOT");
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

}  // namespace torvel::test
