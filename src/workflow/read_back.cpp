/*
 * Reads the whole flash for three uses: a copy saved before a download writes, a check of what a
 * burn wrote, and the standalone read-back, all through ReadWholeFlash.
 */
#include "workflow/read_back.h"

#include "protocol/dump.h"
#include "protocol/handshake.h"
#include "workflow/backup_file.h"
#include "workflow/device_gone.h"
#include "workflow/roads.h"
#include "workflow/silence.h"

namespace torvel {

bool ReadWholeFlash(Session& session, Frontend& ui, std::vector<uint8_t>& flash) {
  ui.OnProgress(Progress{Phase::Dump, 0, 0, 0});
  DumpImage image;
  if (!DumpFlash(session.link, ui, session.transfer.transferFormat, session.protocolMarker, image)) return false;
  image.buffer.resize(image.length);  // without the plain form's checksum after the image
  flash = std::move(image.buffer);
  return true;
}

bool SaveFlashCopy(Session& session, Frontend& ui, const std::string& path) {
  ui.OnStep(Step::DownloadSavingCopy);
  std::vector<uint8_t> flash;
  if (!ReadWholeFlash(session, ui, flash)) {
    // A stop ends the step with no message, so a cancelled copy stays silent.
    if (!session.link.StopRequested()) ui.ShowMessage(AppBox(kDumpFailedText));
    return false;
  }
  // The copy is written only after the whole dump arrived; a failed replace leaves the target as
  // it was, by the backup's rules.
  const ReplaceResult result = ReplaceFileWith(path, flash.data(), flash.size());
  if (result != ReplaceResult::Done) {
    ui.ShowMessage(TargetFailedBox(result));
    return false;
  }
  ui.ShowMessage(NoticeBox("Saved a copy of the flash to " + path));
  return true;
}

std::string VerifyFlash(Session& session, Frontend& ui, const FlashExpectation& expected) {
  ui.OnStep(Step::DownloadReadingBack);
  std::vector<uint8_t> flash;
  if (!ReadWholeFlash(session, ui, flash)) {
    // The burn went well, so the receiver may well hold the new firmware: the failure must not read as if
    // nothing had been written.
    ui.OnStatus(StatusKind::Failure, kDumpFailedText);
    return kBurntNotVerifiedText;
  }
  // A difference names the chunk and address it lies at; none means the verify passed.
  if (const std::optional<FlashDifference> difference = FindDifference(flash, expected))
    return "Verify failed: " + difference->chunk + " differs at " + FlashAddressText(difference->address);
  return {};
}

ReadBackResult ReadBackWorker(Session& session, Frontend& ui) {
  ReadBackResult result;
  SilenceNotices notices(session.link, ui);
  const PortSettings& port = session.port;
  if (!session.link.Open(port.device, port.baudRate, port.parity)) {
    ui.OnStatus(StatusKind::Failure, kOpenPortFailedText);
  } else if (!RepeatHandshake(session.link, kHandshakePauseMs)) {
    ui.OnStatus(StatusKind::Failure, kProbeFailedText);
  } else if (!ReadWholeFlash(session, ui, result.flash)) {
    ui.OnStatus(StatusKind::Failure, kDumpFailedText);
  } else {
    // The receiver is rebooted only after a complete dump; on failure it stays where the failed
    // step left it.
    Reboot(session.link, kRebootAfterBackup);
    result.outcome = Outcome::Done;
    return result;
  }
  // A partial dump is never handed back: a failed read returns an empty flash.
  result.flash.clear();
  // Failed becomes Stopped on a stop request, or Gone through NoteLinkFailure when the device
  // vanished.
  if (session.link.StopRequested()) result.outcome = Outcome::Stopped;
  result.outcome = NoteLinkFailure(session, ui, result.outcome);
  return result;
}

}  // namespace torvel
