#pragma once
// One connection to one receiver: its port, its link, the transfer settings in effect, what it told us and
// the counters of its download. Every road works on a session of its own and nothing mutable is shared
// between sessions, so one process can serve several receivers at once, one worker thread each.
//
// Threads: a session belongs to the one worker running a road on it. Only its link's RequestStop (Cancel,
// Ctrl-C) may be called from another thread while a road runs.
#include "image/settings.h"
#include "link/port_settings.h"
#include "link/serial_link.h"
#include "protocol/receiver_info.h"

namespace torvel {

struct Session {
  PortSettings port;
  TransferSettings transfer;  // the settings file's, then zip and transferFormat as the receiver asks
  CSerialLink link;           // a stop request on it ends every road on this session at its next wait
  ReceiverInfo receiver;      // from the latest connect
  bool protocolMarker = false;  // the latest connect's information reply began with a protocol marker
  FirstChunkVersion firstChunkVersion{};
  DownloadCounters counters;
};

}  // namespace torvel
