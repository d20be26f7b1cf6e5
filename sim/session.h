#pragma once
// What a command handler works on: the line, the receiver's memory and the faults still to fire. The
// command table (command_table.cpp) reads command lines and hands each to its handler; one handler unit per
// command family: link_commands.cpp, transfer_commands.cpp, flash_commands.cpp, dump_commands.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/line.h"
#include "sim/receiver.h"
#include "sim/shared_state.h"
#include "sim/simulator.h"

namespace torvel::sim {

struct Session {
  const Options& options;
  Faults& faults;  // the serving thread's copy: faults that fire once are cleared here
  Line& line;
  Receiver& receiver;
  SharedState& shared;

  void Log(const std::string& text) { shared.Log(text); }
};

// A command line split at blanks: word 0 is the command.
using Words = std::vector<std::string>;

// A decimal unsigned 32-bit number as the PC formats it with "%u": digits only, no sign, no blanks.
bool ParseU32(const std::string& text, uint32_t* value);

// ---- handlers, one unit per command family; each returns false only when the simulator stops ----
// link_commands.cpp
bool HandleComtest(Session& s, const Words& w);
bool HandleReboot(Session& s, const Words& w);
bool HandleVersion(Session& s, const Words& w);
// flash_commands.cpp
bool HandleAddress(Session& s, const Words& w);
bool HandleMove(Session& s, const Words& w);
bool HandleBurn(Session& s, const Words& w);
// transfer_commands.cpp
bool HandleTransfer(Session& s, const Words& w);
bool HandleTransferRaw(Session& s, const Words& w);
bool HandleLatePacket(Session& s);  // an 'H' at the start of a command line after a format-2 transfer
// dump_commands.cpp
bool HandleDump(Session& s, const Words& w);

}  // namespace torvel::sim
