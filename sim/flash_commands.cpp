// "address A", "move ID V", "burn".
#include <algorithm>
#include <cstdio>

#include "image/bytes.h"
#include "sim/session.h"

namespace torvel::sim {

namespace {

// Burn progress: "B" + 4 decimal digits of KiB burnt + 2 filler bytes, at least this often.
constexpr uint32_t kBurnReportStep = 64 * 1024;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// The burnWrongByteAt fault, on the n bytes just written at flash offset at: the weak cell among them keeps the
// inverse of its byte.
void MiswriteWeakCell(Session& s, uint64_t at, const uint8_t* written, size_t n) {
  const int cell = s.faults.burnWrongByteAt;
  if (cell < 0 || uint64_t(cell) < at || uint64_t(cell) >= at + n) return;
  const uint8_t meant = written[uint64_t(cell) - at];
  const uint8_t wrong = static_cast<uint8_t>(~meant);
  s.receiver.WriteFlash(static_cast<uint32_t>(cell), &wrong, 1);
  char note[96];
  std::snprintf(note, sizeof note, "burn: flash byte at 0x%X written as 0x%02X instead of 0x%02X", cell, wrong, meant);
  s.Log(std::string(note) + " (fault burnWrongByteAt)");
}

}  // namespace

bool HandleAddress(Session& s, const Words& w) {
  uint32_t a = 0;
  if (w.size() != 2 || !ParseU32(w[1], &a)) {
    s.Log("address: bad argument; answered E");
    return s.line.SendByte('E');
  }
  const size_t flashSize = s.receiver.flash().size();
  if (a >= flashSize) {
    s.Log("address " + Hex(a) + ": outside the flash of " + Hex(static_cast<uint32_t>(flashSize)) +
          " bytes; answered E");
    return s.line.SendByte('E');
  }
  s.receiver.address = a;
  s.Log("address " + Hex(a) + ": next burn writes there");
  return s.line.SendByte('O');
}

// Appends the chunk with that id, taken from the flash as it stands: V bytes from its header on, or
// length + 16 (its header's first 16 bytes and its covered bytes) when V is 0.
bool HandleMove(Session& s, const Words& w) {
  uint32_t id = 0, v = 0;
  if (w.size() != 3 || !ParseU32(w[1], &id) || !ParseU32(w[2], &v)) {
    s.Log("move: bad arguments; answered E");
    return s.line.SendByte('E');
  }
  const std::vector<uint8_t>& flash = s.receiver.flash();
  std::vector<uint8_t>& ram = s.receiver.ram();
  for (uint32_t pos : WalkChain(flash)) {
    if (ReadBe32(flash.data() + pos) != id) continue;
    const uint64_t n = v != 0 ? v : uint64_t{ReadBe32(flash.data() + pos + 4)} + 16;
    if (pos + n > flash.size() || ram.size() + n > Receiver::kRamCapacity) {
      s.Log("move " + Hex(id) + " " + std::to_string(v) + ": " + std::to_string(n) + " bytes from " + Hex(pos) +
            " run past the flash; answered E");
      return s.line.SendByte('E');
    }
    const size_t at = ram.size();
    ram.insert(ram.end(), flash.begin() + pos, flash.begin() + pos + static_cast<size_t>(n));
    s.Log("move " + Hex(id) + " " + std::to_string(v) + ": " + std::to_string(n) + " bytes from flash " +
          Hex(pos) + " to RAM " + Hex(static_cast<uint32_t>(at)) + " (RAM now " +
          std::to_string(ram.size()) + " bytes)");
    return s.line.SendByte('O');
  }
  s.Log("move " + Hex(id) + ": no such chunk in the flash; answered E");
  return s.line.SendByte('E');
}

// "O", then RAM is written to the flash at the address in steps of 64 KiB, each followed by its report
// "B" + KiB burnt so far (4 decimal digits) + "\r\n", then "F". Under the burnErrorAtKiB fault the burn
// stops once it would pass that many KiB: "E", a blank, the failing address (6 hex digits), "\r"; what was
// written before stays written, as on a real flash.
bool HandleBurn(Session& s, const Words& w) {
  if (w.size() != 1) {
    s.Log("burn: unexpected arguments; answered E");
    return s.line.SendByte('E');
  }
  std::vector<uint8_t>& ram = s.receiver.ram();
  const size_t flashSize = s.receiver.flash().size();
  const uint32_t address = s.receiver.address;
  const uint64_t end = uint64_t{address} + ram.size();
  if (end > flashSize) {
    s.Log("burn: " + std::to_string(ram.size()) + " bytes of RAM do not fit at " + Hex(address) +
          " in a flash of " + Hex(static_cast<uint32_t>(flashSize)) + " bytes; answered E, nothing written");
    return s.line.SendByte('E');
  }
  if (!s.line.SendByte('O')) return false;
  const int errorAtKiB = s.faults.burnErrorAtKiB;
  const uint64_t errorAt = errorAtKiB >= 0 ? uint64_t(errorAtKiB) * 1024 : UINT64_MAX;
  size_t done = 0;
  while (done < ram.size()) {
    if (done >= errorAt) {
      char report[16];
      std::snprintf(report, sizeof report, "E %06X\r", static_cast<unsigned>((address + done) & 0xFFFFFF));
      s.Log("burn: error report at " + Hex(static_cast<uint32_t>(address + done)) + " after " +
            std::to_string(done) + " bytes (fault burnErrorAtKiB " + std::to_string(errorAtKiB) + ")");
      ram.clear();
      return s.line.SendText(report);
    }
    size_t step = std::min<size_t>(kBurnReportStep, ram.size() - done);
    if (errorAt > done && errorAt - done < step) step = static_cast<size_t>(errorAt - done);
    s.receiver.WriteFlash(static_cast<uint32_t>(address + done), ram.data() + done, step);
    MiswriteWeakCell(s, address + done, ram.data() + done, step);
    done += step;
    char report[16];
    std::snprintf(report, sizeof report, "B%04u\r\n", static_cast<unsigned>((done / 1024) % 10000));
    if (!s.line.SendText(report)) return false;
  }
  s.Log("burn: " + std::to_string(ram.size()) + " bytes written at " + Hex(address) + "; RAM emptied");
  ram.clear();
  s.receiver.CountBurn();
  return s.line.SendByte('F');
}

}  // namespace torvel::sim
