// "comtest N", "reboot", "version -r".
#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"
#include "sim/session.h"

namespace torvel::sim {

namespace {

// A longer "comtest" is no handshake of the PC's: it sends a 10-byte pattern.
constexpr uint32_t kMaxPattern = 4096;

constexpr uint16_t kMarkerV21 = 0xB721;
constexpr uint16_t kMarkerV22 = 0xB722;

}  // namespace

// After the command line the PC sends the N-byte pattern, each byte after the echo of the one before. The
// pattern is printable text; any other byte means the PC abandoned its handshake (it writes a lone "\r"
// between tries), and belongs to command mode again.
bool HandleComtest(Session& s, const Words& w) {
  uint32_t n = 0;
  if (w.size() != 2 || !ParseU32(w[1], &n) || n > kMaxPattern) {
    s.Log("comtest: bad length; no pattern expected");
    return true;
  }
  std::string pattern;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    const Got g = s.line.Read(&b);
    if (g == Got::kStopped) return false;
    if (g == Got::kTimeout) {
      s.Log("comtest: pattern \"" + Printable(pattern) + "\" stopped after " + std::to_string(i) + " of " +
            std::to_string(n) + " bytes (time-out)");
      return true;
    }
    if (b < 0x20 || b >= 0x7F) {
      s.line.Unread(b);
      s.Log("comtest: pattern \"" + Printable(pattern) + "\" abandoned after " + std::to_string(i) + " of " +
            std::to_string(n) + " bytes");
      return true;
    }
    pattern.push_back(static_cast<char>(b));
    if (i + 1 == n) {
      // Counted before the last echo goes out: the PC's handshake is complete the moment it reads it.
      s.receiver.CountHandshake();
      s.Log("comtest: pattern \"" + Printable(pattern) + "\" echoed; handshake complete");
    }
    if (!s.line.SendByte(b)) return false;
  }
  if (n == 0) s.receiver.CountHandshake();
  return true;
}

// The receiver restarts: the boot loader's memory is lost. Unless told otherwise the boot loader is entered
// again at once (as a receiver held in its boot loader at power-up would be), so the next command is served
// as usual; a receiver that starts its firmware, or is switched off by its reboot, answers no more.
bool HandleReboot(Session& s, const Words&) {
  s.receiver.CountReboot();
  s.receiver.ram().clear();
  s.receiver.address = 0;
  if (s.options.firmwareAfterReboot) {
    s.Log("reboot: RAM cleared");
    s.shared.RunFirmware();
  } else if (s.options.offAfterRebootMs > 0) {
    s.Log("reboot: RAM cleared");
    s.shared.SwitchOff(std::chrono::steady_clock::now() + std::chrono::milliseconds(s.options.offAfterRebootMs));
  } else {
    s.Log("reboot: RAM cleared; back in the boot loader");
  }
  return true;
}

// Reply: W (2 bytes, most significant first): the body length, or a protocol marker followed by the body
// length L (2 bytes); then the body; then CRC-32/MPEG-2 of the body (4 bytes, most significant first).
// Body: flash type code (1), info byte (1), the 128-byte headers of the chunk chain as they stand in flash.
bool HandleVersion(Session& s, const Words& w) {
  if (w.size() != 2 || w[1] != "-r") {
    s.Log("unknown command: version without \"-r\"");
    return true;
  }
  const Options& o = s.options;
  if (!o.versionReply.empty()) {
    s.Log("version -r: scripted reply of " + std::to_string(o.versionReply.size()) + " bytes");
    return s.line.Send(o.versionReply.data(), o.versionReply.size());
  }
  const std::vector<uint8_t>& flash = s.receiver.flash();
  std::vector<uint8_t> body = {o.flashTypeCode, o.infoByte};
  const std::vector<uint32_t> chain = WalkChain(flash);
  for (uint32_t pos : chain) body.insert(body.end(), flash.begin() + pos, flash.begin() + pos + 128);
  uint32_t crc = Crc32Mpeg2(body.data(), body.size());
  const bool badChecksum = s.faults.badInfoChecksums > 0;
  if (badChecksum) {
    --s.faults.badInfoChecksums;
    crc ^= 1;
  }
  const bool cut = s.faults.cutInfoReplies > 0;
  if (cut) --s.faults.cutInfoReplies;

  std::vector<uint8_t> reply;
  auto put16 = [&reply](uint32_t v) {
    reply.push_back(static_cast<uint8_t>(v >> 8));
    reply.push_back(static_cast<uint8_t>(v));
  };
  const char* marker = "none";
  if (o.marker == Marker::V21) {
    put16(kMarkerV21);
    marker = "2.1";
  } else if (o.marker == Marker::V22) {
    put16(kMarkerV22);
    marker = "2.2";
  }
  put16(static_cast<uint32_t>(body.size()));
  reply.insert(reply.end(), body.begin(), body.end());
  uint8_t c[4];
  WriteBe32(c, crc);
  reply.insert(reply.end(), c, c + 4);

  std::string ids;
  for (uint32_t pos : chain) {
    char text[24];
    std::snprintf(text, sizeof text, " %08X@%X", ReadBe32(flash.data() + pos), pos);
    ids += text;
  }
  s.Log("version -r: marker " + std::string(marker) + ", type code " + std::to_string(o.flashTypeCode) +
        ", info byte " + std::to_string(o.infoByte) + ", body " + std::to_string(body.size()) + " bytes, " +
        std::to_string(chain.size()) + " chunks:" + ids +
        (badChecksum ? " (fault badInfoChecksums: checksum wrong)" : "") +
        (cut ? " (fault cutInfoReplies: stops after half its body)" : ""));
  // Cut: the words and half the body, then nothing more for this command.
  const size_t length = cut ? reply.size() - 4 - body.size() / 2 : reply.size();
  return s.line.Send(reply.data(), length);
}

}  // namespace torvel::sim
