#pragma once
// torvel-sim: a virtual receiver. A boot loader that speaks the whole line protocol on a pseudo-terminal,
// written from the wire formats alone; it shares only the checksum and the chunk header layout with the PC
// side, so a misreading on one side shows up as a failure instead of being mirrored.
//
// Model: a flash of flashSize bytes (loaded from a chained image or erased to 0xFF); the chunk table it reports
// is the chain of headers walked from flash offset 0. "address A" sets where the next burn writes; "transfer",
// "transferraw" and "move" append to a RAM buffer; "burn" writes RAM into flash at the address and empties it.
// The chain stops at a header whose id reads 0xFFFFFFFF (erased flash holds no chunk). "reboot" clears RAM
// and the address, and the boot loader is entered again at once: the next command is served as usual.
// A data phase (a transfer's blocks, a dump's packet cycles) ends when the PC sends a byte that cannot
// belong to it or stays silent for dataTimeoutMs; the simulator is then back in command mode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torvel::sim {

enum class Marker { None, V21, V22 };  // protocol marker of the "version -r" reply

// Faults to inject. -1 / 0 / false: none.
struct Faults {
  int wrongEchoHandshakes = 0;   // a wrong echo for the first K "comtest" commands
  bool silent = false;           // never answers anything, not even an echo
  std::string silentAfter;       // after echoing a command line that begins with this word, says nothing more
  int errorBlock = -1;           // answer "E" to data block k of "transfer" / "transferraw" ...
  int errorTimes = 0;            // ... this many times in a row (1: recovers, 2: the PC gives up)
  int unknownReplyBlock = -1;    // answer an unknown byte ('?') to data block k
  int badAckBlock = -1;          // format 2: a wrong acknowledgement (wrong number) for block k, once
  int badInfoChecksums = 0;      // the first N "version -r" replies with a wrong checksum
  int cutInfoReplies = 0;        // the first N "version -r" replies stop in the middle of their body
  int burnErrorAtKiB = -1;       // report "E" once the burn passes this many KiB
  int burnWrongByteAt = -1;      // every burn that writes this flash offset leaves its byte inverted (a weak cell),
                                 // and reports success as usual
  bool badDumpChecksum = false;  // plain dump with a wrong checksum
  int refusePacketOnce = -1;     // packeted dump: packet k is sent corrupted once (the PC answers "E")
  int repeatPacket = -1;         // packeted dump: packet k is sent again instead of packet k + 1, once
  int oversizePacket = -1;       // packeted dump: packet k announced with L = 2048, once
  int badBlankPacket = -1;       // packeted dump: packet k (erased) sent as a blank packet with a wrong check, once
  bool badCheckWord = false;     // packeted dump: the first check word is wrong, once
  std::string vanishIn;          // vanishes as an unplugged adapter (closes the line, serves no more) in the first
                                 // command line that begins with this text, ...
  int vanishAfterBytes = 0;      // ... once this many bytes after its "\r" have come (0: at the "\r", unechoed);
                                 // the last of them is not answered
  double flipRate = 0;           // probability that a byte the receiver sends is flipped
  double dropRate = 0;           // probability that a byte the receiver sends is dropped
  unsigned seed = 1;             // for flipRate / dropRate
};

struct Options {
  std::vector<uint8_t> flash;    // initial flash contents; shorter than flashSize: the rest erased (0xFF)
  uint32_t flashSize = 0x200000;
  uint8_t flashTypeCode = 5;     // 5: 2 MiB; 1: 512 KiB; 3: 1 MiB
  uint8_t infoByte = 0;
  Marker marker = Marker::V22;
  int paceBaud = 0;              // > 0: every byte in either direction takes 11 bits at this rate
  std::string symlink;           // if set, a symbolic link to the device path
  int transferFormat = 0;        // "transfer" wire format: 0 follows the marker (2 with one, 1 without), or 1 / 2
  std::vector<uint8_t> versionReply;  // if not empty, sent verbatim after the echo of "version -r" (tests)
  Faults faults;
  int dataTimeoutMs = 10000;     // inside a data phase, this long without a byte ends it: back to command mode
  // What a flashing station meets: a receiver switched on late, one whose "reboot" starts its firmware (which
  // hears nothing the PC sends), one switched off by its reboot and on again into its boot loader.
  int startAfterMs = 0;              // > 0: off for this long after Start, then on in its boot loader
  bool firmwareAfterReboot = false;  // "reboot" starts the firmware: nothing answers from then on
  int offAfterRebootMs = 0;          // > 0: "reboot" switches it off for this long, then on in its boot loader
  bool logToStderr = false;      // also print every log line on stderr (torvel-sim; TORVEL_SIM_LOG=1 does too)
};

class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();  // stops
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Opens the pseudo-terminal and starts serving on a thread of its own. False with a reason on failure.
  bool Start(std::string* error = nullptr);
  void Stop();
  const std::string& DevicePath() const;

  // The power switch, from any thread: off (nothing heard or answered), and on again into the boot loader
  // with its RAM forgotten.
  void SwitchOff();
  void SwitchOn();

  // Snapshots, safe while it serves.
  std::vector<uint8_t> Flash() const;
  std::vector<std::string> Commands() const;  // every command line received, without its "\r"
  std::vector<uint8_t> ReceivedBytes() const; // every byte received, in order
  std::string Log() const;                    // its log, one line per event
  int Handshakes() const;                     // completed "comtest" handshakes
  int Reboots() const;
  int Burns() const;                          // completed burns
  bool Vanished() const;                      // the vanishIn fault closed the line: it serves no more

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvel::sim
