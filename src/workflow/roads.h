#pragma once
// The three roads of the system, with no toolkit in them: connect (probe + information query), download
// (whole image or chosen chunks, then burn) and backup (dump the flash into a file). Each front end runs them
// on a worker thread, passes in the state it owns, and turns the outcome into its own report.
// A stop request left on the link makes every road fail at once: a front end clears it (link.ClearStop())
// before it starts a road.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_selection.h"
#include "image/settings.h"
#include "link/port_settings.h"
#include "link/serial_link.h"
#include "protocol/receiver_info.h"

namespace torvel {

// What the wizard shares with its connect and download workers.
struct Session {
  PortSettings port;
  TransferSettings transfer;
  ReceiverInfo receiver;
  FirstChunkVersion firstChunkVersion{};  // g_szFirstChunkVersion
  DownloadCounters counters;
  std::mutex csLink;                      // m_csLink of the download page: held around each handshake
};

// Probe (status line 1001) and information query. True: report WM_CONNECT_OK; false: WM_CONNECT_FAILED
// (the failure has been shown). The link is left open either way; the report's handler closes it.
bool ConnectWorker(Session& session, CSerialLink& link, Frontend& ui);

// Page 2's choice, as its data exchange left it when Next was accepted.
struct DownloadChoice {
  int32_t updateAll = 1;    // m_bUpdateAll: 1 whole image, 0 chosen chunks
  int32_t includeBoot = 0;  // m_bIncludeBoot
  std::string imagePath;    // m_strImagePath
  std::vector<ChunkSelection> selection;  // one row per receiver chunk
};

struct DownloadReport {
  bool ok = false;      // WM_DOWNLOAD_OK, else WM_DOWNLOAD_FAILED
  std::string status1;  // line 1019
  std::string status2;  // line 1020
};

// Open, probe, address, transfer, burn. The link is left open; after a good download the report's handler
// reboots the receiver (Reboot), after a failed one it closes the link. A choice that does not fit the
// receiver (no chunk table for a whole image without the boot loader, a selection with another row count
// than the receiver's table) fails before the link is opened.
DownloadReport DownloadWorker(Session& session, const DownloadChoice& choice, CSerialLink& link, Frontend& ui);

// The backup dialog's own state.
struct BackupSession {
  std::string fileName;          // m_strFileName: the target, a full path ending in ".bin"
  ReceiverInfo receiver;         // filled by the backup's own information query, otherwise unused
  bool protocolVersion = false;  // m_bProtocolVersion: the receiver's reply began with a protocol marker
  std::mutex csLink;             // the backup dialog's own m_csLink
};

// Cancel is link.RequestStop(), called from the front end's own thread: every wait on the link ends at once,
// and the backup takes no further step (no line traffic, no control update, no message, no file write) and
// holds no lock when it returns. The front end then closes the link.
//
// Open, probe, information query, dump, reboot, then the file. True when the file holds the complete image.
// An existing target is replaced only by a complete image: the image is written to fileName + ".part" beside
// it, flushed to disk and renamed over the target; after any failure the target is as it was (a target that
// did not exist is left behind empty) and no ".part" file remains.
bool DoBackup(BackupSession& backup, const PortSettings& port, TransferSettings& transfer, CSerialLink& link,
              Frontend& ui);
// The closing checklist step after a good DoBackup (labels 1030, 1031); nothing after a stop request.
void FinishBackup(BackupSession& backup, CSerialLink& link, Frontend& ui);

}  // namespace torvel
