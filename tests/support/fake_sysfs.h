#pragma once
// Recorded sysfs trees of real serial adapters, and a folder that holds them as the port listing reads them
// (TORVEL_TEST_SYSFS_ROOT), so that the listing is tested without the adapters.
#include <string>
#include <vector>

namespace torvel::test {

// One file or link of a tree, its path relative to the root: "sys/class/tty/ttyUSB0".
struct TreeEntry {
  std::string path;
  std::string link;  // a link's target as the link holds it; empty for a file
  std::string text;  // a file's contents
};
using SysfsTree = std::vector<TreeEntry>;

// As recorded on a PC (paths shortened to what the listing reads), one adapter each, all on one bench.
const SysfsTree& FtdiTree();     // FT232R cable: 0403:6001, "FTDI", "FT232R USB UART", serial A10K3LZQ
const SysfsTree& Ch340Tree();    // CH340: 1a86:7523, no maker's text, "USB Serial", no serial number
const SysfsTree& Cp210xTree();   // CP2102: 10c4:ea60, "Silicon Labs", serial 0001
const SysfsTree& AcmTree();      // a CDC-ACM board: its tty's device is the USB interface itself
const SysfsTree& BuiltInTree();  // ttyS0 with a 16550A, ttyS1..ttyS3 registered without a UART, consoles

// A fresh folder holding the trees given, which the port listing of this process and of the programs it
// starts reads in place of the machine's for as long as the object lives.
class FakeSysfs {
 public:
  explicit FakeSysfs(const std::vector<SysfsTree>& trees);
  ~FakeSysfs();
  FakeSysfs(const FakeSysfs&) = delete;
  FakeSysfs& operator=(const FakeSysfs&) = delete;
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace torvel::test
