// "dump" (one stream) and "dump 0 0" (packets).
#include <algorithm>
#include <cstring>

#include "image/bytes.h"
#include "image/crc.h"
#include "sim/session.h"

namespace torvel::sim {

namespace {

constexpr uint32_t kPacketSize = 1024;
constexpr uint32_t kOversize = 2048;  // the oversizePacket fault's announced length
const uint8_t kBlankMark[8] = {'B', 'L', 'A', 'N', 'K', 'P', 'C', 'K'};

std::string Byte(uint8_t b) { return "'" + Printable(std::string(1, static_cast<char>(b))) + "'"; }

// Check word of a 32-bit value: CRC-32/MPEG-2 of its four bytes taken least significant first.
uint32_t CheckWord(uint32_t v) {
  const uint8_t le[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 24)};
  return Crc32Mpeg2(le, 4);
}

// N (4 bytes, most significant first); the PC's go byte: "O" → the N flash bytes and their CRC (4); "E" →
// back to command mode. Any other byte belongs to command mode.
bool DumpPlain(Session& s) {
  const std::vector<uint8_t>& flash = s.receiver.flash();
  const uint32_t n = static_cast<uint32_t>(flash.size());
  if (!s.line.SendBe32(n)) return false;
  uint8_t go = 0;
  const Got g = s.line.Read(&go);
  if (g == Got::kStopped) return false;
  if (g == Got::kTimeout || go != 'O') {
    if (g == Got::kByte && go != 'E') s.line.Unread(go);
    s.Log("dump: " + (g == Got::kTimeout ? std::string("no go byte in time") : "go byte " + Byte(go)) +
          "; nothing sent");
    return true;
  }
  uint32_t crc = Crc32Mpeg2(flash.data(), flash.size());
  if (s.faults.badDumpChecksum) crc ^= 1;
  s.Log("dump: sending " + std::to_string(n) + " bytes and their checksum" +
        (s.faults.badDumpChecksum ? " (fault badDumpChecksum: checksum wrong)" : ""));
  return s.line.Send(flash.data(), flash.size()) && s.line.SendBe32(crc);
}

// One packet cycle's reply after the PC's 'H' (and 'G'): the packet itself, with the faults that corrupt it.
std::vector<uint8_t> PacketBody(Session& s, uint32_t k, uint32_t length, std::string* note) {
  const std::vector<uint8_t>& flash = s.receiver.flash();
  const size_t from = size_t{k} * kPacketSize;
  std::vector<uint8_t> data(length, 0xFF);
  if (from < flash.size()) {
    std::copy(flash.begin() + static_cast<long>(from),
              flash.begin() + static_cast<long>(std::min(flash.size(), from + length)), data.begin());
  }
  Faults& f = s.faults;
  const bool blank = std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0xFF; });
  std::vector<uint8_t> out;
  uint32_t crc = 0;
  const bool sendBlank = blank || (f.badBlankPacket >= 0 && static_cast<uint32_t>(f.badBlankPacket) == k);
  if (sendBlank) {
    out.assign(kBlankMark, kBlankMark + 8);
    crc = Crc32Mpeg2(kBlankMark, 8);
    *note = "blank";
  } else {
    out = data;
    crc = Crc32Mpeg2(data.data(), data.size());
    *note = "data";
  }
  if (f.badBlankPacket >= 0 && static_cast<uint32_t>(f.badBlankPacket) == k) {
    f.badBlankPacket = -1;
    crc ^= 1;
    *note = "blank with a wrong check (fault badBlankPacket, once)";
  }
  if (f.refusePacketOnce >= 0 && static_cast<uint32_t>(f.refusePacketOnce) == k) {
    f.refusePacketOnce = -1;
    // A blank packet keeps its marker (a broken marker would turn it into a data packet of L bytes the PC
    // then waits for); its check is broken instead. A data packet keeps the checksum of its true bytes.
    if (sendBlank) {
      crc ^= 2;
    } else {
      out[out.size() / 2] ^= 0x5A;
    }
    *note += ", corrupted (fault refusePacketOnce)";
  }
  const size_t at = out.size();
  out.resize(at + 4);
  WriteBe32(out.data() + at, crc);
  return out;
}

// T (4 bytes); then packet cycles until every packet was accepted. A cycle: the PC's 'H'; n and L (4 each);
// with a protocol marker their check words and the PC's 'G' (go on) or 'A' (again from 'H'); the packet (a
// blank packet "BLANKPCK" + CRC for erased flash, else L bytes + CRC); the PC's 9-byte status ('O' or 'E',
// n, CRC of those 5 bytes): "O" → next packet, "E" → the same packet again.
bool DumpPacketed(Session& s) {
  const uint32_t total = static_cast<uint32_t>(s.receiver.flash().size());
  const uint32_t packets = total / kPacketSize + (total % kPacketSize != 0 ? 1 : 0);
  const bool marker = s.options.marker != Marker::None;
  if (!s.line.SendBe32(total)) return false;
  s.Log("dump 0 0: " + std::to_string(total) + " bytes in " + std::to_string(packets) + " packets" +
        (marker ? ", with check words" : ""));
  Faults& f = s.faults;
  uint32_t next = 0;  // the packet to send
  int cycles = 0, blanks = 0, refused = 0;
  bool repeatDone = false;
  while (next < packets) {
    auto leave = [&](Got g, uint8_t b, const char* where) {
      if (g == Got::kByte) s.line.Unread(b);
      s.Log("dump 0 0: " + (g == Got::kTimeout ? std::string("nothing came") : Byte(b) + " came") + " " + where +
            " at packet " + std::to_string(next) + " of " + std::to_string(packets) + "; back to command mode");
      return g != Got::kStopped;
    };
    uint8_t b = 0;
    Got g = s.line.Read(&b);
    if (g != Got::kByte || b != 'H') return leave(g, b, "where 'H' was due");
    ++cycles;
    const uint32_t k = next;
    uint32_t length = std::min(kPacketSize, total - k * kPacketSize);
    if (f.oversizePacket >= 0 && static_cast<uint32_t>(f.oversizePacket) == k) {
      f.oversizePacket = -1;
      length = kOversize;
      s.Log("dump 0 0: packet " + std::to_string(k) + " announced with L = " + std::to_string(kOversize) +
            " (fault oversizePacket, once)");
    }
    uint8_t head[16];
    WriteBe32(head, k);
    WriteBe32(head + 4, length);
    WriteBe32(head + 8, CheckWord(k));
    WriteBe32(head + 12, CheckWord(length));
    if (marker && f.badCheckWord) {
      f.badCheckWord = false;
      head[11] ^= 1;
      s.Log("dump 0 0: check word of packet " + std::to_string(k) + " wrong (fault badCheckWord, once)");
    }
    if (!s.line.Send(head, marker ? 16 : 8)) return false;
    if (marker) {
      g = s.line.Read(&b);
      if (g != Got::kByte || (b != 'G' && b != 'A')) return leave(g, b, "where 'G' or 'A' was due");
      if (b == 'A') {
        s.Log("dump 0 0: packet " + std::to_string(k) + " header refused with 'A'; the cycle starts again");
        continue;
      }
    }
    std::string note;
    const std::vector<uint8_t> body = PacketBody(s, k, length, &note);
    if (note.rfind("blank", 0) == 0) ++blanks;
    if (!s.line.Send(body.data(), body.size())) return false;
    uint8_t status[9];
    g = s.line.Read(&status[0]);
    if (g != Got::kByte || (status[0] != 'O' && status[0] != 'E')) return leave(g, status[0], "where a status was due");
    g = s.line.ReadExact(status + 1, 8, "a packet status");
    if (g != Got::kByte) return g != Got::kStopped;
    const bool statusRight = Crc32Mpeg2(status, 5) == ReadBe32(status + 5) && ReadBe32(status + 1) == k;
    if (status[0] == 'O' && statusRight) {
      if (note != "data" && note != "blank") {
        s.Log("dump 0 0: packet " + std::to_string(k) + " (" + note + ") accepted by the PC");
      }
      if (f.repeatPacket >= 0 && static_cast<uint32_t>(f.repeatPacket) == k && !repeatDone) {
        repeatDone = true;
        s.Log("dump 0 0: packet " + std::to_string(k) + " will be sent again instead of the next (fault repeatPacket, once)");
        continue;
      }
      ++next;
      continue;
    }
    ++refused;
    s.Log("dump 0 0: packet " + std::to_string(k) + " (" + note + ") " +
          (statusRight ? std::string("refused by the PC") : "status malformed (number or checksum)") +
          "; sent again");
  }
  s.Log("dump 0 0: every packet accepted; " + std::to_string(cycles) + " cycles, " + std::to_string(blanks) +
        " blank packets, " + std::to_string(refused) + " refused");
  return true;
}

}  // namespace

bool HandleDump(Session& s, const Words& w) {
  if (w.size() == 1) return DumpPlain(s);
  uint32_t start = 0, length = 0;
  if (w.size() == 3 && ParseU32(w[1], &start) && ParseU32(w[2], &length)) {
    if (start != 0 || length != 0) {
      s.Log("dump " + w[1] + " " + w[2] + ": only the whole flash is served (as for \"dump 0 0\")");
    }
    return DumpPacketed(s);
  }
  s.Log("dump: bad arguments; ignored");
  return true;
}

}  // namespace torvel::sim
