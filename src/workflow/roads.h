#pragma once
// The three roads of the system, with no toolkit in them: connect (probe + information query), download
// (whole image or chosen chunks, then burn) and backup (dump the flash into a file). A front end runs each on
// a worker thread with a Session, hears what happens through its Frontend, and gets the outcome as a value.
// A stop request left on the session's link makes every road fail at once: a front end clears it
// (link.ClearStop()) before it starts a road.
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_selection.h"
#include "image/prepared_images.h"
#include "protocol/info_reply.h"
#include "workflow/session.h"

namespace torvel {

// How a road ended.
enum class Outcome {
  Done,
  Failed,   // the reason has been reported
  Stopped,  // a stop request ended it
  Gone,     // failed because the device went away (unplugged); the reason and DeviceGoneText have been reported
};

// The line every road adds to its failure when the serial device has gone away; device as the user gave it.
std::string DeviceGoneText(const std::string& device);

// What a front end shows on its own while the connect road runs (the wizard's first status line).
constexpr char kConnectingText[] = "Connect to STB, Please Wait ";

struct ConnectResult {
  Outcome outcome = Outcome::Failed;
  // The information reply's first word came (the receiver's protocol marker and version are known), also when
  // the rest of the reply failed. The wizard's title is InfoTitle(version) from then on.
  bool versionKnown = false;
  InfoWord version;
};

// Probe, then information query into session.receiver. Status lines: the probe's, then "Get Flash Chunk
// Information". The link is left open either way; the front end closes it.
ConnectResult ConnectWorker(Session& session, Frontend& ui);

// Page 2's choice, as its data exchange left it when Next was accepted.
struct DownloadChoice {
  bool updateAll = true;     // the whole image; false: the chosen chunks
  bool includeBoot = false;  // whole image: with the boot loader
  std::string imagePath;    // whole image: the file
  std::vector<ChunkSelection> selection;  // chosen chunks: one row per receiver chunk
  // Whole image: sent even when its chunk chain is not sound (torvel-cli's --force). Without it such an
  // image is refused before the link is opened. An empty image is never sent: there is nothing to send.
  bool force = false;
  // Several receivers updated with one whole image: it is prepared once for all of them (null: for this
  // download alone).
  PreparedImages* images = nullptr;
};

struct DownloadResult {
  Outcome outcome = Outcome::Failed;
  // What the front end shows: "Success to Download.", "Nothing to write: ..." or the failed step's text.
  std::string status;
  // After a good download whose flash was read back and matched: "Verified."; otherwise empty.
  std::string verification;
};

// What a download may do beyond page 2's choice (page 2's check boxes; torvel-cli's --backup, --verify and
// --changed-only). The copy and the read-back use the backup's dump form for the session's transfer format,
// as the connect road left it.
struct DownloadChecks {
  // Before anything is written, the whole flash is saved here by the backup's rules; when that fails,
  // nothing is written.
  std::string backupPath;
  // After a good burn, the flash is read back and every byte that was burnt compared: "Verified.", or the
  // download fails with "Verify failed: NAME differs at 0xADDRESS" (the receiver stays in its boot loader).
  bool verify = false;
  // A whole image: only the chunks the receiver's table shows it does not hold are sent, through the
  // chosen-chunks road (PlanChangedOnly). When it holds them all, nothing is sent and the download ends well
  // with "Nothing to write: the receiver already holds every chunk of IMAGE." before the line is used.
  bool changedOnly = false;
};

// Open, probe, address, transfer, burn. The link is left open; after a good download the front end reboots
// the receiver (Reboot), after a failed one it closes the link. A choice that does not fit the receiver (no
// chunk table for a whole image without the boot loader, a selection with another row count than the
// receiver's table, a whole image that is empty or, without force, not sound) fails before the link is opened.
DownloadResult DownloadWorker(Session& session, const DownloadChoice& choice, Frontend& ui,
                              const DownloadChecks& checks = {});

// The flash as a dump read it.
struct ReadBackResult {
  Outcome outcome = Outcome::Failed;
  std::vector<uint8_t> flash;  // the announced length
};

// Open, probe, dump (the backup's form for the session's transfer format), reboot as after a backup. Nothing
// is written. The link is left open; the front end closes it.
ReadBackResult ReadBackWorker(Session& session, Frontend& ui);

// The backup's own state, beside the session it runs on.
struct BackupSession {
  std::string fileName;        // the target, a full path ending in ".bin"; cleared when it cannot be written
  ReceiverInfo receiver;       // filled by the backup's own information query, otherwise unused
  bool protocolMarker = false; // the receiver's information reply began with a protocol marker
  bool receiverKnown = false;  // the backup's information query succeeded: version and receiver are filled
  InfoWord version;            // the information reply's first word
};

// Cancel is session.link.RequestStop(), called from the front end's own thread: every wait on the link ends
// at once, and the backup takes no further step (no line traffic, no event, no message, no file write) and
// returns Stopped. The front end then closes the link.
//
// Open, probe, information query, dump, reboot, then the file. Done when the file holds the complete image.
// An existing target is replaced only by a complete image: the image is written to a new temporary file
// beside it, flushed to disk and renamed over the target (a symbolic link's file, the link staying a link);
// after any failure the target is as it was (a target that did not exist still does not) and no temporary
// file remains. The session's transfer settings take the receiver's transfer format.
Outcome DoBackup(BackupSession& backup, Session& session, Frontend& ui);
// The closing checklist steps after a good DoBackup; nothing after a stop request.
void FinishBackup(Session& session, Frontend& ui);

}  // namespace torvel
