#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "image/file_length.h"
#include "image/image_walk.h"
#include "image/prepared_images.h"
#include "protocol/flash_commands.h"
#include "protocol/handshake.h"
#include "protocol/raw_transfer.h"
#include "protocol/transfer.h"
#include "workflow/backup_file.h"
#include "workflow/changed_chunks.h"
#include "workflow/device_gone.h"
#include "workflow/image_texts.h"
#include "workflow/read_back.h"
#include "workflow/roads.h"
#include "workflow/silence.h"

namespace torvel {

namespace {

constexpr char kAddressFailed[] = "Set Start Address Failed!";
constexpr char kTransferFailed[] = "Download Failed!";
constexpr char kBurnFailed[] = "Burn Flash Failed!";
constexpr char kNoChunkTable[] = "STB has no chunk table, can not leave out the boot loader!";

// A choice refused before the link was opened.
DownloadResult Refused(std::string status) {
  DownloadResult result;
  result.status = std::move(status);
  return result;
}

DownloadResult Failed(const Session& session, Frontend& ui, std::string status) {
  DownloadResult result;
  result.outcome = NoteLinkFailure(session, ui, session.link.StopRequested() ? Outcome::Stopped : Outcome::Failed);
  result.status = std::move(status);
  return result;
}

// The rows the transfer walks are indexed by the receiver's table; a choice made for another table (or none)
// would be read past its end.
bool SelectionFitsReceiver(const ReceiverInfo& receiver, const std::vector<ChunkSelection>& selection) {
  return selection.size() == receiver.chunks.size();
}

// Without the boot loader the image lands after the receiver's first slot, so its table must be known.
bool WholeImageFitsReceiver(const ReceiverInfo& receiver, bool includeBoot) {
  return includeBoot || !receiver.chunks.empty();
}

// What is sent is burnt from the receiver's flash address 0 or its boot-loader slot on: the image (or a chosen
// chunk) must fit in the flash whose size the information reply gave (0: not known, nothing to check). False
// after the message that gives both sizes.
bool FitsFlash(const ReceiverInfo& receiver, const DownloadChoice& choice, Frontend& ui) {
  if (receiver.flashSize == 0) return true;
  uint64_t size = 0;
  const char* what = "The image";
  if (choice.updateAll) {
    // A file that cannot be read is told about where it is read.
    if (!OpenFileLength(choice.imagePath, size)) return true;
  } else {
    what = "A chosen chunk";
    for (const ChunkSelection& row : choice.selection) {
      if (row.Chosen()) size = std::max<uint64_t>(size, row.byteCount);
    }
  }
  if (size <= receiver.flashSize) return true;
  ui.ShowMessage(ErrorBox(std::string(what) + " (" + std::to_string(size) + " bytes) is larger than the receiver's " +
                              "flash (" + std::to_string(receiver.flashSize) + " bytes).",
                          Icon::Error));
  return false;
}

// A whole image is walked as inspect walks it before anything is sent: a chain that cannot be right is never
// burnt unless the user forces it, and an empty image never (there is nothing to send). False after the box
// that says why.
bool WholeImageSendable(const DownloadChoice& choice, Frontend& ui) {
  const WalkResult walk = WalkImage(choice.imagePath);
  if (walk.sound || (choice.force && walk.problem != WalkProblem::Empty)) return true;
  ui.ShowMessage(ErrorBox(UnsoundChainText(choice.imagePath, walk), Icon::Error));
  return false;
}

// What the chosen chunks bring: the transfer's bar runs over all of them together.
uint32_t ChosenBytes(const std::vector<ChunkSelection>& selection) {
  uint32_t bytes = 0;
  for (const ChunkSelection& row : selection) {
    if (row.Chosen()) bytes += row.byteCount;
  }
  return bytes;
}

// Where a whole image's bytes stand, named by the image's own chunks (or by the file when it has none).
void ExpectWholeImage(const std::string& imagePath, uint32_t address, const std::vector<uint8_t>& burnt,
                      FlashExpectation& expected) {
  FlashRun run;
  run.address = address;
  run.bytes = burnt;
  expected.runs.push_back(std::move(run));
  expected.places = PlacesOf(WalkImage(imagePath).chunks);
  if (expected.places.empty()) expected.places.push_back(ChunkPlace{imagePath, 0, 0});
}

// Sends the whole image in one raw stream; the status text of the step that failed, or nullptr. The image's
// temporaries are removed after a good stream and left after a failed one, to look at. expected, when given,
// receives what the burn will write.
const char* SendWholeImage(Session& session, const DownloadChoice& choice, Frontend& ui,
                           FlashExpectation* expected) {
  const bool cutBootSlot = !choice.includeBoot;
  const uint32_t bootSlot = cutBootSlot ? session.receiver.chunks[0].offset : 0;
  if (!SetFlashAddress(session.link, ui, bootSlot)) return kAddressFailed;
  PreparedImages own;  // one receiver: its temporaries go with this update
  PreparedImages& images = choice.images != nullptr ? *choice.images : own;
  ImageFailure failure;
  const std::shared_ptr<const PreparedImage> image =
      images.Get(choice.imagePath, cutBootSlot, bootSlot, session.transfer.zip, failure);
  // Only the session that prepared hears why; the others sharing its failure find nothing to show.
  if (!image) ImageReady(ui, failure);
  if (!image || !TransferRaw(session.link, ui, *image)) {
    images.KeepTemporaries();
    return kTransferFailed;
  }
  session.counters.burnBytes = static_cast<int32_t>(image->uncompressed);
  if (expected != nullptr) ExpectWholeImage(choice.imagePath, bootSlot, image->Burnt(), *expected);
  return nullptr;
}

// Sends the chosen chunks and moves the others; the status text of the step that failed, or nullptr.
// expected, when given, receives what the burn will write.
const char* SendChosenChunks(Session& session, const DownloadChoice& choice, Frontend& ui,
                             FlashExpectation* expected) {
  session.counters.selectedBytes = ChosenBytes(choice.selection);
  if (!SetFlashAddress(session.link, ui, 0)) return kAddressFailed;
  if (!TransferSelected(session.link, ui, session.receiver, choice.selection, session.transfer.transferFormat,
                        session.counters, expected))
    return kTransferFailed;
  return nullptr;
}

}  // namespace

DownloadResult DownloadWorker(Session& session, const DownloadChoice& asked, Frontend& ui,
                              const DownloadChecks& checks) {
  session.counters.burnBytes = 0;

  const bool sendChanged = checks.changedOnly && asked.updateAll;
  DownloadChoice changed;  // the chosen-chunks road's choice that sends only the changed chunks
  if (sendChanged) {
    ChangedOnlyPlan plan = PlanChangedOnly(asked.imagePath, session.receiver, asked.includeBoot);
    if (plan.kind == ChangedOnlyPlan::Kind::Refused) return Refused(std::move(plan.text));
    if (plan.kind == ChangedOnlyPlan::Kind::NothingToWrite) {
      DownloadResult result;
      result.outcome = Outcome::Done;
      result.status = std::move(plan.text);
      return result;
    }
    changed.updateAll = false;
    changed.selection = std::move(plan.selection);
  }
  const DownloadChoice& choice = sendChanged ? changed : asked;

  // Nothing has been sent: the status says why, not which step of the line failed.
  if (choice.updateAll && !WholeImageFitsReceiver(session.receiver, choice.includeBoot)) return Refused(kNoChunkTable);
  if (!choice.updateAll && !SelectionFitsReceiver(session.receiver, choice.selection)) return Refused(kTransferFailed);
  if (choice.updateAll && !WholeImageSendable(choice, ui)) {
    return Refused(choice.force ? kTransferFailed : NothingSentText(choice.imagePath));
  }
  if (!FitsFlash(session.receiver, choice, ui)) return Refused(kTransferFailed);
  // The copy's target must take a file before the receiver is asked for anything.
  if (!checks.backupPath.empty() && !TargetWritable(checks.backupPath)) {
    ui.ShowMessage(TargetFailedBox(ReplaceResult::CannotOpen));
    return Refused(kFlashNotCopiedText);
  }

  SilenceNotices notices(session.link, ui);
  const PortSettings& port = session.port;
  if (!session.link.Open(port.device, port.baudRate, port.parity)) return Failed(session, ui, kOpenPortFailedText);
  // Unlike the connect road's probe, this one writes no status while it tries.
  if (!RepeatHandshake(session.link, kHandshakePauseMs)) return Failed(session, ui, kProbeFailedText);
  if (!checks.backupPath.empty() && !SaveFlashCopy(session, ui, checks.backupPath))
    return Failed(session, ui, kFlashNotCopiedText);

  FlashExpectation expected;
  FlashExpectation* expecting = checks.verify ? &expected : nullptr;
  const char* failed = choice.updateAll ? SendWholeImage(session, choice, ui, expecting)
                                        : SendChosenChunks(session, choice, ui, expecting);
  if (failed) return Failed(session, ui, failed);
  // Only what the receiver accepted whole is burnt: a failed transfer has returned above.
  if (!Burn(session.link, ui, session.counters.burnBytes)) return Failed(session, ui, kBurnFailed);
  DownloadResult result;
  if (checks.verify) {
    const std::string mismatch = VerifyFlash(session, ui, expected);
    if (!mismatch.empty()) return Failed(session, ui, mismatch);
    result.verification = kVerifiedText;
  }

  result.outcome = Outcome::Done;
  result.status = "Success to Download.";
  return result;
}

}  // namespace torvel
