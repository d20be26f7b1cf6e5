#include "image/crc.h"
#include "protocol/handshake.h"
#include "protocol/version_query.h"
#include "workflow/roads.h"

namespace torvel {

bool ConnectWorker(Session& session, CSerialLink& link, Frontend& ui) {
  // The previous connect's table goes first: the query fills an empty one, and a failed query must not leave
  // an earlier receiver's chunks behind for page 2.
  session.receiver = ReceiverInfo{};
  BuildCrcTable();

  ui.SetText(kIdConnectStatus2, "");
  if (!ProbeReceiver(link, session.csLink, session.port, ui)) return false;

  ui.SetText(kIdConnectStatus2, "Get Flash Chunk Information");
  return VersionQuery(link, ui, session.transfer, session.receiver, session.firstChunkVersion) == 1;
}

}  // namespace torvel
