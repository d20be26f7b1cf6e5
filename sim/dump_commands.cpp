// "dump" (one stream) and "dump 0 0" (packets).
#include "sim/session.h"

namespace torvel::sim {

bool HandleDump(Session& s, const Words&) {
  s.Log("dump: not served yet");
  return true;
}

}  // namespace torvel::sim
