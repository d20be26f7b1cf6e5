#include "sim/command_table.h"

#include <algorithm>

namespace torvel::sim {

namespace {

// Longer lines are not commands of this boot loader: data sent while we sat in command mode. Dropping them
// keeps the line buffer bounded.
constexpr size_t kMaxLineLength = 256;

// Sent in place of the "\r" of a "comtest" line under the wrongEchoHandshakes fault: the PC compares each
// echo with the byte it sent, so its handshake ends at the command's last byte and no pattern follows.
constexpr uint8_t kWrongEcho = '#';

struct CommandEntry {
  const char* word;
  bool (*handler)(Session&, const Words&);
  // Runs before the echo of the line's "\r": a command without a reply has done its work by the time the
  // PC sees that echo, so whoever watches the counters after it sees them counted.
  bool beforeEcho;
};

const CommandEntry kCommands[] = {
    {"comtest", HandleComtest, false},      {"reboot", HandleReboot, true},
    {"version", HandleVersion, false},      {"address", HandleAddress, false},
    {"move", HandleMove, false},            {"burn", HandleBurn, false},
    {"transfer", HandleTransfer, false},    {"transferraw", HandleTransferRaw, false},
    {"dump", HandleDump, false},
};

Words SplitWords(const std::string& line) {
  Words words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t space = line.find(' ', at);
    const size_t end = space == std::string::npos ? line.size() : space;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The line's "\r" has come and is not echoed yet: everything the line does is logged before that echo, so
// the log is complete when the PC sees it.
void RunLine(Session& s, const std::string& line) {
  if (line.empty()) {
    s.Log("empty line");
    s.line.SendByte('\r');
    return;
  }
  {
    std::lock_guard<std::mutex> lock(s.shared.mutex);
    s.shared.commands.push_back(line);
  }
  s.receiver.latePackets.open = false;
  Faults& f = s.faults;
  if (!f.vanishIn.empty() && line.rfind(f.vanishIn, 0) == 0) {
    // Armed once: a line that vanished serves nothing more anyway.
    const uint32_t after = static_cast<uint32_t>(std::max(0, f.vanishAfterBytes));
    const std::string why = "fault vanishIn \"" + f.vanishIn + "\", after " + std::to_string(after) + " bytes";
    f.vanishIn.clear();
    if (after == 0) {
      s.Log("command: " + Printable(line) + " -- not echoed");
      s.line.VanishAfter(0, why);
      return;
    }
    s.Log("the line vanishes once " + std::to_string(after) + " more bytes have come (" + why + ")");
    s.line.VanishAfter(after, why);
  }
  if (line.rfind("comtest", 0) == 0 && f.wrongEchoHandshakes > 0 && !s.line.Silent()) {
    --f.wrongEchoHandshakes;
    s.Log("command: " + Printable(line) + " -- echoed '#' for its \"\\r\" (fault wrongEchoHandshakes, " +
          std::to_string(f.wrongEchoHandshakes) + " left); no pattern expected");
    s.line.SendByte(kWrongEcho);
    return;
  }
  if (s.line.Silent()) {
    s.Log("command: " + Printable(line) + " (silent: not answered)");
    return;
  }
  s.Log("command: " + Printable(line));
  if (!f.silentAfter.empty() && line.rfind(f.silentAfter, 0) == 0) {
    s.Log("silent from now on (fault silentAfter \"" + f.silentAfter + "\")");
    s.line.SendByte('\r');
    s.line.FallSilent();
    return;
  }
  const Words words = SplitWords(line);
  for (const CommandEntry& e : kCommands) {
    if (words.empty() || words[0] != e.word) continue;
    if (e.beforeEcho) {
      e.handler(s, words);
      s.line.SendByte('\r');
    } else if (s.line.SendByte('\r')) {
      e.handler(s, words);
    }
    return;
  }
  s.Log("unknown command: " + Printable(line));
  s.line.SendByte('\r');
}

}  // namespace

bool ParseU32(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

void Serve(Session& s, const std::function<void()>& ready) {
  const std::vector<uint8_t>& flash = s.receiver.flash();
  s.Log(std::string("serving; flash ") + std::to_string(flash.size()) + " bytes, " +
        std::to_string(WalkChain(flash).size()) + " chunks, transfer format " +
        std::to_string(s.receiver.TransferFormat()));
  if (s.options.flash.size() > flash.size()) {
    s.Log("the initial image has " + std::to_string(s.options.flash.size()) + " bytes; only the first " +
          std::to_string(flash.size()) + " are in the flash");
  }
  ready();
  std::string line;
  int switchOns = 0;
  bool deaf = false;  // the byte before was lost too: the loss is logged once
  for (;;) {
    uint8_t b = 0;
    if (s.line.ReadCommandByte(&b) != Got::kByte) {
      // Where a PC that gave up mid-command left us: the start of a line it never finished.
      if (!line.empty()) s.Log("unfinished command line at the end: " + Printable(line));
      return;
    }
    // Off or in its firmware, the receiver hears nothing; switched on again, its RAM is empty.
    const bool answering = s.shared.Answering();
    if (!answering) {
      if (!deaf) s.Log("not in the boot loader: what comes is lost");
      deaf = true;
      line.clear();
      continue;
    }
    deaf = false;
    if (const int now = s.shared.SwitchOns(); now != switchOns) {
      switchOns = now;
      s.receiver.ram().clear();
      s.receiver.address = 0;
      s.receiver.latePackets.open = false;
    }
    if (line.empty() && b == 'H' && s.receiver.latePackets.open) {
      if (!HandleLatePacket(s)) return;
      continue;
    }
    if (b == '\r') {
      RunLine(s, line);
      line.clear();
      if (s.line.Ended()) return;
      continue;
    }
    if (!s.line.SendByte(b)) return;  // the echo
    if (b == '\n' && line.empty()) continue;  // a terminal's "\r\n": the "\n" starts no command
    line.push_back(static_cast<char>(b));
    if (line.size() > kMaxLineLength) {
      s.Log("line of more than " + std::to_string(kMaxLineLength) + " bytes without \"\\r\" dropped: " +
            Printable(line.substr(0, 40)) + "...");
      line.clear();
    }
  }
}

}  // namespace torvel::sim
