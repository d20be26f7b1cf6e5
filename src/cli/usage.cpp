#include "cli/usage.h"

namespace torvel::cli {

const char kUsage[] =
    R"(torvel-cli [OPTIONS] COMMAND [ARGS]

Options (before or after COMMAND):
  --port DEVICE     serial device: a path such as /dev/ttyUSB0 or a pseudo-terminal (COMn on Windows).
                    Given more than once, info, flash, flash-chunks and verify run on every receiver at once,
                    each on its own connection: every line is prefixed "DEVICE: ", and the run ends with
                    "DEVICE: ok" or "DEVICE: failed" for each, in the order given (exit 0 only when all are ok)
  --baud RATE       one of 110 300 600 1200 2400 4800 9600 14400 19200 38400 56000 57600 115200; default 115200
  --parity NAME     none | odd | even | mark | space; default even
  --settings FILE   the settings file; default setting.txt in the current directory
  --trace FILE      append every byte sent and received to FILE, a line per run of bytes in one direction:
                    time, direction, length, hex and printable text; with several ports, one file per port:
                    FILE.DEVICE, the device's path with every '/' (and any other character not fit for a file
                    name) made '_', as in trace.log._dev_ttyUSB0
  --silence-limit SECONDS
                    while a reply is due, this long without a byte from the receiver ends the command with
                    "The receiver stopped answering (no byte for SECONDS s)."; 0 waits each reply's whole
                    budget (up to many minutes); default 60. After 5 s of silence the wait is shown:
                    "No answer from the receiver for N s"
  --json            info, inspect, ports: one JSON document on stdout; the texts go to stderr
  --version         print the version and exit
  -h, --help        print this help and exit

Commands:
  ports                          list the serial devices found, one per line
  info                           connect (probe + information query); print the protocol version, flash size,
                                 and the chunk table, one line per chunk: index, id as 0x%08X, name, version,
                                 slot size (its offset, or length + 16 for the last chunk)
  flash IMAGE [--include-boot] [--verify] [--changed-only] [--backup FILE]
                                 whole-image update: connect, then download (address, raw stream, burn), reboot
  flash-chunks CHUNK=FILE ... [--verify] [--backup FILE]
                                 chosen-chunks update; CHUNK is a chunk id (0x04FB0100) or a name shown by info
  backup FILE                    save a copy of the receiver's flash to FILE
  inspect IMAGE                  offline: walk and verify an image's chunk chain, one line per chunk
  verify IMAGE                   connect, read the flash back and compare every chunk of IMAGE with the flash at
                                 the same place, one line per chunk ("NAME: same" or "NAME: differs at
                                 0xADDRESS"); nothing is written; the receiver is rebooted at the end

Update checks (flash, flash-chunks):
  --verify          after the burn, read the flash back and compare every byte that was burnt: "Verified.",
                    or "Verify failed: NAME differs at 0xADDRESS" and no reboot, so the update can be tried again
  --backup FILE     before anything is written, save a copy of the whole flash to FILE (complete, or the old
                    file as it was); if that fails, nothing is written
  --changed-only    flash: send only the chunks whose id, place, length or header checksum differ from the
                    receiver's chunk table ("NCRC" always counts as changed; the boot loader only with
                    --include-boot). This trusts the receiver's headers: --verify makes it certain
)";

}  // namespace torvel::cli
