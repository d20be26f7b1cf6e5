#include "protocol/handshake.h"
#include "protocol/version_query.h"
#include "workflow/device_gone.h"
#include "workflow/roads.h"
#include "workflow/silence.h"

namespace torvel {

ConnectResult ConnectWorker(Session& session, Frontend& ui) {
  // The previous connect's table goes first: the query fills an empty one, and a failed query must not leave
  // an earlier receiver's chunks behind for page 2.
  session.receiver = ReceiverInfo{};
  session.protocolMarker = false;
  ConnectResult result;
  SilenceNotices notices(session.link, ui);

  ui.OnStatus(StatusKind::Step, "");
  if (ProbeReceiver(session.link, session.port, ui)) {
    ui.OnStatus(StatusKind::Step, "Get Flash Chunk Information");
    InfoQueryResult query;
    const bool queried =
        QueryReceiverInfo(session.link, ui, kConnectQuery, session.transfer, session.receiver, query);
    result.versionKnown = query.versionKnown;
    result.version = query.first;
    session.protocolMarker = query.versionKnown && query.first.marker;
    if (queried) {
      session.firstChunkVersion = query.firstChunkVersion;
      result.outcome = Outcome::Done;
    }
  }
  if (result.outcome != Outcome::Done && session.link.StopRequested()) result.outcome = Outcome::Stopped;
  result.outcome = NoteLinkFailure(session, ui, result.outcome);
  return result;
}

}  // namespace torvel
