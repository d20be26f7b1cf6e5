// The port listing: what the decoders make of recorded sysfs trees and SetupAPI answers, and the Linux reader
// over a fake sysfs root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/port_info.h"
#include "link/port_text.h"
#include "link/setupapi_ports.h"
#include "link/sysfs_ports.h"
#include "support/fake_sysfs.h"

namespace torvel {
namespace {

using test::FakeSysfs;

// Every field of a port on one line, "-" for what is not known.
std::string Fields(const PortInfo& p) {
  // Empty fields print as "-". UsbIds gives vendor:product as four lower-case hex digits each, or
  // nothing when the ids are unknown, as the expected lines show.
  const auto or_dash = [](const std::string& s) { return s.empty() ? std::string("-") : s; };
  return p.device + " | " + or_dash(p.byId) + " | " + or_dash(UsbIds(p)) + " | " + or_dash(p.manufacturer) +
         " | " + or_dash(p.product) + " | " + or_dash(p.serial) + " | " + or_dash(p.description);
}

std::vector<std::string> FieldsOf(const std::vector<PortInfo>& ports) {
  std::vector<std::string> lines;
  for (const PortInfo& p : ports) lines.push_back(Fields(p));
  return lines;
}

// The description joins manufacturer, product and ", serial" plus the serial.
const std::string kFtdi =
    "/dev/ttyUSB0 | /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0 | 0403:6001 | FTDI | "
    "FT232R USB UART | A10K3LZQ | FTDI FT232R USB UART, serial A10K3LZQ";
// Neither manufacturer nor serial is known here, so the description is the product alone.
const std::string kCh340 =
    "/dev/ttyUSB1 | /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0 | 1a86:7523 | - | USB Serial | - | USB Serial";
const std::string kCp210x =
    "/dev/ttyUSB2 | /dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0 | "
    "10c4:ea60 | Silicon Labs | CP2102 USB to UART Bridge Controller | 0001 | "
    "Silicon Labs CP2102 USB to UART Bridge Controller, serial 0001";
// With no product, the description is the manufacturer plus the serial.
const std::string kAcm =
    "/dev/ttyACM0 | /dev/serial/by-id/usb-Arduino__www.arduino.cc__0043_75833353035351F0D1A1-if00 | 2341:0043 | "
    "Arduino (www.arduino.cc) | - | 75833353035351F0D1A1 | Arduino (www.arduino.cc), serial 75833353035351F0D1A1";
// A port without USB data gets only its device and the fixed description "built-in serial port".
const std::string kBuiltIn = "/dev/ttyS0 | - | - | - | - | - | built-in serial port";

// --- the Linux reader and decoder over recorded trees

struct TreeCase {
  const char* name;
  // A function that returns the recorded tree; it is called inside the loop for each case.
  const test::SysfsTree& (*tree)();
  std::vector<std::string> ports;
};

TEST(SysfsPorts, EachRecordedTreeGivesItsAdapter) {
  const TreeCase cases[] = {
      {"FTDI", test::FtdiTree, {kFtdi}},
      {"CH340", test::Ch340Tree, {kCh340}},
      {"CP210x", test::Cp210xTree, {kCp210x}},
      {"CDC-ACM", test::AcmTree, {kAcm}},
      // The 8250 driver's ttyS1..ttyS3 without a UART, the console and ptmx are not ports.
      {"built-in", test::BuiltInTree, {kBuiltIn}},
  };
  for (const TreeCase& c : cases) {
    // Each case gets a fresh FakeSysfs holding only its own tree, and ListPorts is expected to
    // read that tree while the fake lives.
    FakeSysfs sysfs({c.tree()});
    EXPECT_EQ(FieldsOf(ListPorts()), c.ports) << c.name;
  }
}

TEST(SysfsPorts, ABenchListsEveryPortOnceInNaturalOrder) {
  // The trees are handed over out of order. The listing must still come back sorted by NaturalLess
  // on the device name: ttyACM0, then ttyS0, then ttyUSB0, 1 and 2.
  FakeSysfs sysfs({test::BuiltInTree(), test::Cp210xTree(), test::FtdiTree(), test::AcmTree(), test::Ch340Tree()});
  const std::vector<PortInfo> ports = ListPorts();
  EXPECT_EQ(FieldsOf(ports), (std::vector<std::string>{kAcm, kBuiltIn, kFtdi, kCh340, kCp210x}));

  // The lookup a log uses finds a port by its device and by its stable name alike.
  const PortInfo* byDevice = FindPort(ports, "/dev/ttyUSB2");
  // FindPort matches the by-id path as well as the device path, and both lookups must give the
  // same element.
  const PortInfo* byId =
      FindPort(ports, "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0");
  ASSERT_NE(byDevice, nullptr);
  EXPECT_EQ(byDevice, byId);
  EXPECT_EQ(FindPort(ports, "/dev/ttyUSB9"), nullptr);
  // An empty name must not match a port whose by-id field is empty.
  EXPECT_EQ(FindPort(ports, ""), nullptr);
  ASSERT_TRUE(IdentifyPort("/dev/ttyUSB0").has_value());
  EXPECT_EQ(Fields(*IdentifyPort("/dev/ttyUSB0")), kFtdi);
  // IdentifyPort gives nullopt for a device the tree does not list.
  EXPECT_FALSE(IdentifyPort("/dev/pts/999999").has_value());
}

TEST(SysfsPorts, TheRootIsTakenOnlyAsAnAbsoluteFolder) {
  FakeSysfs sysfs({test::FtdiTree()});
  // The root variable is overwritten with a relative path while the fake is alive; the FTDI port
  // must then not appear.
  setenv("TORVEL_TEST_SYSFS_ROOT", "relative/folder", 1);
  for (const PortInfo& p : ListPorts()) EXPECT_NE(Fields(p), kFtdi) << "a relative root was read";
}

// --- the Linux decoder over what a reader could have read

SysfsTty Usb(const std::string& name, SysfsAttributes usb) {
  SysfsTty tty;
  tty.name = name;
  tty.hasDevice = true;
  // The USB attributes go in the third folder; the first two are left empty.
  tty.folders = {{}, {}, std::move(usb)};
  return tty;
}

TEST(SysfsPorts, AnAdaptersTextsAreCleanedBeforeAnyoneShowsThem) {
  // A device writes its own strings: escapes for a terminal, bytes that are not UTF-8, a C1 control, and far
  // too much of it.
  const std::vector<PortInfo> ports = DecodeSysfsPorts(
      {Usb("ttyUSB0", {{"idVendor", " 0403 \n"},
                       {"idProduct", "6001\n"},
                       {"manufacturer", "\x1b]0;owned\x07 Evil\x1b[2J\n"},
                       {"product", "caf\xc3\xa9 \xff\xfe bad\xc2\x9b" "31m\n"},
                       {"serial", std::string(5000, 'S')}})},
      {});
  ASSERT_EQ(ports.size(), 1u);
  // ESC and BEL become spaces, and leading and trailing blanks and the newline are cut. So
  // "\x1b]0;owned\x07 Evil\x1b[2J\n" gives "]0;owned  Evil [2J".
  EXPECT_EQ(ports[0].manufacturer, "]0;owned  Evil [2J");
  // The invalid bytes 0xFF and 0xFE each become U+FFFD (EF BF BD), and the C1 control U+009B
  // becomes a space. The valid "é" is kept.
  EXPECT_EQ(ports[0].product, "caf\xc3\xa9 \xef\xbf\xbd\xef\xbf\xbd bad 31m");
  // A 5000-byte serial is cut to kPortTextMostBytes.
  EXPECT_EQ(ports[0].serial, std::string(kPortTextMostBytes, 'S'));
}

TEST(SysfsPorts, WhatIsLeftOutAndWhatIsNot) {
  struct Case {
    const char* what;
    SysfsTty tty;
    std::vector<ByIdLink> links;
    std::vector<std::string> ports;
  };
  SysfsTty noDevice = Usb("ttyUSB0", {{"idVendor", "0403"}, {"idProduct", "6001"}});
  noDevice.hasDevice = false;
  SysfsTty uart = Usb("ttyS4", {});
  uart.uartType = "4\n";
  SysfsTty noUart = uart;
  noUart.uartType = "0\n";
  // A tty with no device is dropped, and so is one whose uartType is 0; a non-zero uartType lists
  // it as a built-in port. Names with control bytes or ".." are dropped. Ids that do not parse as
  // four hex digits drop both ids and the generic description with them. Of several by-id links to
  // one tty, the first by name wins, and a link name with a control character is ignored.
  const Case cases[] = {
      {"no device behind it", noDevice, {}, {}},
      {"a UART found", uart, {}, {"/dev/ttyS4 | - | - | - | - | - | built-in serial port"}},
      {"no UART found", noUart, {}, {}},
      {"a name no kernel gives", Usb("tty\x1b[2J", {}), {}, {}},
      {"a name that leaves /dev", Usb("..", {}), {}, {}},
      {"a vendor without a product id", Usb("ttyUSB3", {{"idVendor", "0403"}}), {}, {"/dev/ttyUSB3 | - | - | - | - | - | -"}},
      {"ids that are not four hex digits", Usb("ttyUSB3", {{"idVendor", "403"}, {"idProduct", "60g1"}}), {},
       {"/dev/ttyUSB3 | - | - | - | - | - | -"}},
      {"no texts at all", Usb("ttyUSB3", {{"idVendor", "0403"}, {"idProduct", "6015"}}), {},
       {"/dev/ttyUSB3 | - | 0403:6015 | - | - | - | USB serial adapter 0403:6015"}},
      {"two links to one tty: the first by name",
       Usb("ttyUSB3", {{"idVendor", "0403"}, {"idProduct", "6015"}}),
       {{"usb-b", "../../ttyUSB3"}, {"usb-a", "../../ttyUSB3"}, {"usb-c", "../../ttyUSB9"}},
       {"/dev/ttyUSB3 | /dev/serial/by-id/usb-a | 0403:6015 | - | - | - | USB serial adapter 0403:6015"}},
      {"a link name with a control character",
       Usb("ttyUSB3", {{"idVendor", "0403"}, {"idProduct", "6015"}}),
       {{"usb-\x1b[2J", "../../ttyUSB3"}},
       {"/dev/ttyUSB3 | - | 0403:6015 | - | - | - | USB serial adapter 0403:6015"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldsOf(DecodeSysfsPorts({c.tty}, c.links)), c.ports) << c.what;
}

// --- the Windows decoder

TEST(SetupApiPorts, FriendlyNamesIdsAndTheSystemsOtherPorts) {
  // Each entry holds a port name, a friendly name, hardware ids and an instance id. "com1" is
  // listed as COM1, and COM7 is taken from its friendly name. LPT1, the unnamed device and COM0
  // give no row.
  const std::vector<SetupApiPort> devices = {
      {"COM3", "USB-SERIAL CH340 (COM3)", {"USB\\VID_1A86&PID_7523&REV_0254", "USB\\VID_1A86&PID_7523"},
       "USB\\VID_1A86&PID_7523\\5&2F3B4E7&0&2"},
      {"COM10", "USB Serial Port (COM10)", {"FTDIBUS\\COMPORT&VID_0403&PID_6001"},
       "FTDIBUS\\VID_0403+PID_6001+A10K3LZQA\\0000"},
      // No PortName: the port from the friendly name.
      {"", "Silicon Labs CP210x USB to UART Bridge (COM7)", {"USB\\VID_10C4&PID_EA60&REV_0100"},
       "USB\\VID_10C4&PID_EA60\\0001"},
      {"com1", "Communications Port (COM1)", {"ACPI\\PNP0501", "*PNP0501"}, "ACPI\\PNP0501\\0"},
      {"LPT1", "Printer Port (LPT1)", {"ACPI\\PNP0400"}, "ACPI\\PNP0400\\0"},
      {"", "A port without a name", {}, ""},
      {"COM0", "Not a port (COM0)", {}, ""},
  };
  // The system's own port list adds to the devices. COM3 and COM1 still appear once each, COM2
  // gets a row with no details, and "\\Device\\Serial9" and COM300 give no row.
  const std::vector<std::string> serialComm = {"COM3", "COM2", "COM1", "\\Device\\Serial9", "COM300"};
  // Rows come back in natural order with COM10 last. Only the CP210x entry gets a serial, 0001,
  // from its instance id; the CH340 and FTDI instance ids give none.
  EXPECT_EQ(FieldsOf(DecodeSetupApiPorts(devices, serialComm)),
            (std::vector<std::string>{
                "COM1 | - | - | - | - | - | Communications Port (COM1)",
                "COM2 | - | - | - | - | - | -",
                "COM3 | - | 1a86:7523 | - | - | - | USB-SERIAL CH340 (COM3)",
                "COM7 | - | 10c4:ea60 | - | - | 0001 | Silicon Labs CP210x USB to UART Bridge (COM7)",
                "COM10 | - | 0403:6001 | - | - | - | USB Serial Port (COM10)",
            }));
}

TEST(SetupApiPorts, OddAnswersGiveNoIdsRatherThanWrongOnes) {
  const std::vector<SetupApiPort> devices = {
      {"COM4", "Five digits (COM4)", {"USB\\VID_12345&PID_6789"}, ""},
      {"COM5", "Cut short (COM5)", {"USB\\VID_12"}, ""},
      {"COM6", "Vendor only (COM6)", {"USB\\VID_1234"}, "USB\\VID_1234\\SERIAL"},
      {"COM8", "\x1b[2JFriendly\x07 (COM8)", {"usb\\vid_abcd&pid_ef01"}, "USB\\VID_ABCD&PID_EF01\\XYZ"},
  };
  // A five-digit vendor id, an id cut short or a vendor without a product gives no ids, and then
  // no serial either, as COM6 shows. Lower-case "usb\\vid_abcd&pid_ef01" is still read. The
  // friendly name loses its leading ESC, and its BEL becomes a space.
  EXPECT_EQ(FieldsOf(DecodeSetupApiPorts(devices, {})),
            (std::vector<std::string>{
                "COM4 | - | - | - | - | - | Five digits (COM4)",
                "COM5 | - | - | - | - | - | Cut short (COM5)",
                "COM6 | - | - | - | - | - | Vendor only (COM6)",
                "COM8 | - | abcd:ef01 | - | - | XYZ | [2JFriendly  (COM8)",
            }));
}

TEST(PortText, NaturalOrderAndIds) {
  // Runs of digits compare by value, so ttyS2 comes before ttyS10 and COM9 before COM10. Letters
  // are compared first, so ttyACM0 comes before ttyS0.
  EXPECT_TRUE(NaturalLess("/dev/ttyS2", "/dev/ttyS10"));
  EXPECT_FALSE(NaturalLess("/dev/ttyS10", "/dev/ttyS2"));
  EXPECT_TRUE(NaturalLess("/dev/ttyACM0", "/dev/ttyS0"));
  EXPECT_TRUE(NaturalLess("COM9", "COM10"));
  // Names alongside each other in natural order still have an order, or a sort would leave equal names apart.
  EXPECT_NE(NaturalLess("ttyS0", "ttyS00"), NaturalLess("ttyS00", "ttyS0"));
  // The ordering is strict: a name is never less than itself.
  EXPECT_FALSE(NaturalLess("ttyS0", "ttyS0"));
  // ParseHex16 takes exactly four hex digits in either case and allows a trailing newline. Three
  // digits, a "0x" prefix or empty text give nothing.
  EXPECT_EQ(ParseHex16("ea60\n"), uint16_t{0xEA60});
  EXPECT_EQ(ParseHex16("EA60"), uint16_t{0xEA60});
  EXPECT_FALSE(ParseHex16("ea6"));
  EXPECT_FALSE(ParseHex16("0xea"));
  EXPECT_FALSE(ParseHex16(""));
}

}  // namespace
}  // namespace torvel
