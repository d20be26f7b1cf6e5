// "transfer N" (formats 1 and 2), "transferraw L" and "transferraw -z U L".
#include "sim/session.h"

namespace torvel::sim {

bool HandleTransfer(Session& s, const Words&) {
  s.Log("transfer: not served yet");
  return true;
}

bool HandleTransferRaw(Session& s, const Words&) {
  s.Log("transferraw: not served yet");
  return true;
}

bool HandleLatePacket(Session& s) {
  s.latePackets.open = false;
  return true;
}

}  // namespace torvel::sim
