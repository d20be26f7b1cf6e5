#include <cstddef>

#include "image/crc.h"
#include "protocol/flash_commands.h"
#include "protocol/handshake.h"
#include "protocol/raw_transfer.h"
#include "protocol/transfer.h"
#include "workflow/roads.h"

namespace torvel {

namespace {

constexpr char kOpenFailed[] = "Open Serail Port Failed";
constexpr char kProbeFailed[] = "serial port probe error!";
constexpr char kAddressFailed[] = "Set Start Address Failed!";
constexpr char kTransferFailed[] = "Download Failed!";
constexpr char kBurnFailed[] = "Burn Flash Failed!";

DownloadReport Failed(const char* status) {
  DownloadReport report;
  report.status1 = status;
  return report;
}

// The rows the transfer walks are indexed by the receiver's table; a choice made for another table (or none)
// would be read past its end.
bool SelectionFitsReceiver(const ReceiverInfo& receiver, const std::vector<ChunkSelection>& selection) {
  return receiver.chunkCount >= 0 && static_cast<size_t>(receiver.chunkCount) == receiver.chunks.size() &&
         selection.size() == receiver.chunks.size();
}

// Without the boot loader the image lands after the receiver's first slot, so its table must be known.
bool WholeImageFitsReceiver(const ReceiverInfo& receiver, int32_t includeBoot) {
  return includeBoot || !receiver.chunks.empty();
}

// Sets sendFromFile on every receiver chunk that has a file, and sums what they bring.
void MarkChosenChunks(ReceiverInfo& receiver, const std::vector<ChunkSelection>& selection,
                      DownloadCounters& counters) {
  counters.selectedBytes = 0;
  for (size_t j = 0; j < receiver.chunks.size(); ++j) {
    const bool chosen = selection[j].Chosen();
    receiver.chunks[j].sendFromFile = chosen ? 1 : 0;
    if (chosen) counters.selectedBytes += selection[j].byteCount;
  }
}

// Sends the whole image file in one raw stream; the status text of the step that failed, or nullptr.
const char* SendWholeImage(Session& session, const DownloadChoice& choice, CSerialLink& link, Frontend& ui) {
  const uint32_t address = choice.includeBoot ? 0 : session.receiver.chunks[0].offset;
  if (!SetFlashAddress(link, ui, address)) return kAddressFailed;
  if (!TransferRaw(link, ui, choice.imagePath, choice.includeBoot != 0, session.receiver, session.transfer.zip,
                   session.counters))
    return kTransferFailed;
  return nullptr;
}

// Sends the chosen chunks and moves the others; the status text of the step that failed, or nullptr.
const char* SendChosenChunks(Session& session, const DownloadChoice& choice, CSerialLink& link, Frontend& ui) {
  MarkChosenChunks(session.receiver, choice.selection, session.counters);
  if (!SetFlashAddress(link, ui, 0)) return kAddressFailed;
  if (!TransferSelected(link, ui, session.receiver, choice.selection, session.transfer.transferFormat,
                        session.counters))
    return kTransferFailed;
  return nullptr;
}

}  // namespace

DownloadReport DownloadWorker(Session& session, const DownloadChoice& choice, CSerialLink& link, Frontend& ui) {
  BuildCrcTable();
  session.counters.burnBytes = 0;

  if (choice.updateAll ? !WholeImageFitsReceiver(session.receiver, choice.includeBoot)
                       : !SelectionFitsReceiver(session.receiver, choice.selection))
    return Failed(choice.updateAll ? kAddressFailed : kTransferFailed);

  if (!link.Open(session.port.device, session.port.baudRate, session.port.parity)) return Failed(kOpenFailed);
  // Unlike the connect road's probe, this one writes no status while it tries.
  if (!RepeatHandshake(link, [&] { return Handshake(link, session.csLink); })) return Failed(kProbeFailed);

  const char* failed = choice.updateAll ? SendWholeImage(session, choice, link, ui)
                                        : SendChosenChunks(session, choice, link, ui);
  if (failed) return Failed(failed);
  // Only what the receiver accepted whole is burnt: a failed transfer has returned above.
  if (!Burn(link, ui, session.counters.burnBytes)) return Failed(kBurnFailed);

  DownloadReport report;
  report.ok = true;
  report.status1 = "Success to Download.";
  report.status2 = "press \"Back\" to upgrade other.";
  return report;
}

}  // namespace torvel
