#include <algorithm>

#include "link/time_source.h"
#include "protocol/dump.h"
#include "protocol/handshake.h"
#include "protocol/version_query.h"
#include "workflow/backup_file.h"
#include "workflow/device_gone.h"
#include "workflow/roads.h"
#include "workflow/silence.h"

namespace torvel {

namespace {

constexpr int kStepPauseMs = 500;     // between the checklist's steps, so each "done" label can be seen
constexpr int kFinishPauseMs = 1200;  // before the last label of the checklist
// Pauses are cut into slices so that Cancel ends one within a slice, not after the whole pause.
constexpr int kPauseSliceMs = 20;

// The user's side of the backup as Cancel leaves it: every call passes until link.RequestStop(), and none
// after it, so that neither the backup nor the query and dump below it show anything once Cancel is pressed.
class UntilStopped : public Frontend {
 public:
  UntilStopped(const CSerialLink& link, Frontend& ui) : link_(link), ui_(ui) {}

  bool Stopped() const { return link_.StopRequested(); }

  void ShowMessage(const Message& message) override {
    if (!Stopped()) ui_.ShowMessage(message);
  }
  void OnStep(Step step) override {
    if (!Stopped()) ui_.OnStep(step);
  }
  void OnStatus(StatusKind kind, const std::string& text) override {
    if (!Stopped()) ui_.OnStatus(kind, text);
  }
  void OnProgress(const Progress& progress) override {
    if (!Stopped()) ui_.OnProgress(progress);
  }

 private:
  const CSerialLink& link_;
  Frontend& ui_;
};

// The backup's steps. After a stop each returns false, so that a step reads `if (!steps.Show(...)) return
// Outcome::Stopped;` and the backup takes no further one.
class BackupSteps {
 public:
  BackupSteps(CSerialLink& link, Frontend& ui) : ui_(link, ui) {}

  bool Stopped() const { return ui_.Stopped(); }
  // The front end that the commands below the backup report through.
  Frontend& Ui() { return ui_; }

  bool Show(Step step) {
    ui_.OnStep(step);
    return !Stopped();
  }

  bool Pause(int ms) {
    for (int left = ms; left > 0 && !Stopped(); left -= kPauseSliceMs) SleepMs(std::min(left, kPauseSliceMs));
    return !Stopped();
  }

  // The dump's step, with its progress at 0 before the dump starts.
  bool ShowDumpStarting() {
    if (!Show(Step::BackupReadingFlash)) return false;
    ui_.OnProgress(Progress{Phase::Dump, 0, 0, 0});
    return !Stopped();
  }

  // Shows why the backup ends.
  Outcome Fail(const Message& message) {
    ui_.ShowMessage(message);
    return Stopped() ? Outcome::Stopped : Outcome::Failed;
  }
  // After a failure already shown below, or a stop.
  Outcome Ended() const { return Stopped() ? Outcome::Stopped : Outcome::Failed; }

 private:
  UntilStopped ui_;
};

// Puts the image into the target.
Outcome SaveImage(BackupSession& backup, BackupSteps& steps, const DumpImage& image) {
  const ReplaceResult result = ReplaceFileWith(backup.fileName, image.buffer.data(), image.length);
  if (result == ReplaceResult::Done) return Outcome::Done;
  backup.fileName.clear();
  return steps.Fail(TargetFailedBox(result));
}

Outcome RunBackup(BackupSession& backup, Session& session, Frontend& ui) {
  CSerialLink& link = session.link;
  BackupSteps steps(link, ui);
  if (steps.Stopped()) return Outcome::Stopped;
  SilenceNotices notices(link, steps.Ui());

  if (backup.fileName.empty()) return steps.Fail(BackupBox("Please enter file!", "Warning", Icon::Warning));
  // Only proves the target can be written; an earlier backup in it stays whole until a new image replaces it.
  if (!TargetWritable(backup.fileName)) {
    backup.fileName.clear();
    return steps.Fail(TargetFailedBox(ReplaceResult::CannotOpen));
  }

  if (!steps.Show(Step::BackupOpeningPort)) return Outcome::Stopped;
  const PortSettings& port = session.port;
  if (!link.Open(port.device, port.baudRate, port.parity))
    return steps.Fail(BackupBox("Can not open serial port!", "Error"));
  if (!steps.Show(Step::BackupPortOpen) || !steps.Pause(kStepPauseMs) || !steps.Show(Step::BackupTestingPort))
    return Outcome::Stopped;

  // A stop request ends the tries at once.
  const bool probed = RepeatHandshake(link, kBackupHandshakePauseMs);
  if (steps.Stopped()) return Outcome::Stopped;
  if (!probed) {
    steps.Fail(AppBox(kProbeFailedText));
    link.Close();
    return steps.Ended();
  }
  if (!steps.Show(Step::BackupReceiverFound) || !steps.Pause(kStepPauseMs)) return Outcome::Stopped;

  backup.receiver = ReceiverInfo{};
  InfoQueryResult query;
  if (!QueryReceiverInfo(link, steps.Ui(), kBackupQuery, session.transfer, backup.receiver, query))
    return steps.Ended();
  backup.protocolMarker = query.versionKnown && query.first.marker;
  backup.receiverKnown = true;
  backup.version = query.first;
  if (!steps.ShowDumpStarting()) return Outcome::Stopped;

  DumpImage image;
  const bool dumped = DumpFlash(link, steps.Ui(), session.transfer.transferFormat, backup.protocolMarker, image);
  if (steps.Stopped()) return Outcome::Stopped;
  if (!dumped) return steps.Fail(AppBox("Failed to dump."));

  Reboot(link, kRebootAfterBackup);
  if (steps.Stopped()) return Outcome::Stopped;
  const Outcome saved = SaveImage(backup, steps, image);
  if (saved != Outcome::Done) return saved;
  return steps.Show(Step::BackupFileWritten) ? Outcome::Done : Outcome::Stopped;
}

}  // namespace

Outcome DoBackup(BackupSession& backup, Session& session, Frontend& ui) {
  return NoteLinkFailure(session, ui, RunBackup(backup, session, ui));
}

void FinishBackup(Session& session, Frontend& ui) {
  BackupSteps steps(session.link, ui);
  if (steps.Show(Step::BackupFinishing) && steps.Pause(kFinishPauseMs)) steps.Show(Step::BackupComplete);
}

}  // namespace torvel
