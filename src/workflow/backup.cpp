#include <algorithm>

#include "image/crc.h"
#include "link/time_source.h"
#include "protocol/dump.h"
#include "protocol/handshake.h"
#include "protocol/version_query.h"
#include "workflow/backup_file.h"
#include "workflow/roads.h"

namespace torvel {

namespace {

constexpr int kStepPauseMs = 500;     // between the checklist's steps, so each "done" label can be seen
constexpr int kFinishPauseMs = 1200;  // before the last label of the checklist
// Pauses are cut into slices so that Cancel ends one within a slice, not after the whole pause.
constexpr int kPauseSliceMs = 20;

Message CannotOpenFile() { return BackupBox("Can not open file!", "Warning", Icon::Warning); }

// The user's side of the backup as Cancel leaves it: every call passes until link.RequestStop(), and none
// after it, so that neither the backup nor the query and dump below it show anything once Cancel is pressed.
class UntilStopped : public Frontend {
 public:
  UntilStopped(const CSerialLink& link, Frontend& ui) : link_(link), ui_(ui) {}

  bool Stopped() const { return link_.StopRequested(); }

  void ShowMessage(const Message& message) override {
    if (!Stopped()) ui_.ShowMessage(message);
  }
  void SetText(ControlId id, const std::string& text) override {
    if (!Stopped()) ui_.SetText(id, text);
  }
  std::string GetText(ControlId id) override { return ui_.GetText(id); }
  void SetVisible(ControlId id, bool visible) override {
    if (!Stopped()) ui_.SetVisible(id, visible);
  }
  void SetEnabled(ControlId id, bool enabled) override {
    if (!Stopped()) ui_.SetEnabled(id, enabled);
  }
  void SetProgress(ControlId id, int percent) override {
    if (!Stopped()) ui_.SetProgress(id, percent);
  }
  void SetTitle(const std::string& title) override {
    if (!Stopped()) ui_.SetTitle(title);
  }

 private:
  const CSerialLink& link_;
  Frontend& ui_;
};

// The backup's steps. After a stop each returns false, so that a step reads `if (!steps.Show(...)) return
// false;` and the backup takes no further one.
class BackupSteps {
 public:
  BackupSteps(CSerialLink& link, Frontend& ui) : ui_(link, ui) {}

  bool Stopped() const { return ui_.Stopped(); }
  // The front end that the commands below the backup report through.
  Frontend& Ui() { return ui_; }

  bool Show(ControlId id) {
    ui_.SetVisible(id, true);
    return !Stopped();
  }

  bool Pause(int ms) {
    for (int left = ms; left > 0 && !Stopped(); left -= kPauseSliceMs) SleepMs(std::min(left, kPauseSliceMs));
    return !Stopped();
  }

  // The dump's bar and percentage, shown and set to 0 before the dump starts.
  bool ShowDumpProgress() {
    if (!Show(kIdLoadLabel) || !Show(kIdDumpProgress) || !Show(kIdDumpPercent)) return false;
    ui_.SetProgress(kIdDumpProgress, 0);
    ui_.SetText(kIdDumpPercent, "0%");
    return !Stopped();
  }

  // Shows why the backup ends. Always false: the backup's result.
  bool Fail(const Message& message) {
    ui_.ShowMessage(message);
    return false;
  }

 private:
  UntilStopped ui_;
};

bool DumpFlash(CSerialLink& link, Frontend& ui, int32_t transferFormat, bool protocolVersion, DumpImage& image) {
  const bool dumped = transferFormat == 1 ? DumpFlashPlain(link, ui, image)
                                          : DumpFlashPacketed(link, ui, image, protocolVersion);
  // The file takes the announced length from the buffer; a buffer short of it is no image.
  return dumped && image.buffer.size() >= image.length;
}

// Puts the image into the target; false after a message.
bool SaveImage(BackupSession& backup, BackupSteps& steps, const DumpImage& image) {
  switch (ReplaceFileWith(backup.fileName, image.buffer.data(), image.length)) {
    case ReplaceResult::kDone:
      return true;
    case ReplaceResult::kCannotOpen:
      backup.fileName.clear();
      return steps.Fail(CannotOpenFile());
    case ReplaceResult::kCannotWrite:
      break;
  }
  backup.fileName.clear();
  return steps.Fail(BackupBox("Can not write file!", "Warning", Icon::Warning));
}

}  // namespace

bool DoBackup(BackupSession& backup, const PortSettings& port, TransferSettings& transfer, CSerialLink& link,
              Frontend& ui) {
  BackupSteps steps(link, ui);
  if (steps.Stopped()) return false;
  BuildCrcTable();

  if (backup.fileName.empty()) return steps.Fail(BackupBox("Please enter file!", "Warning", Icon::Warning));
  // Only proves the target can be written; an earlier backup in it stays whole until a new image replaces it.
  if (!TargetWritable(backup.fileName)) {
    backup.fileName.clear();
    return steps.Fail(CannotOpenFile());
  }

  if (!steps.Show(kIdOpenPortLabel)) return false;
  if (!link.Open(port.device, port.baudRate, port.parity))
    return steps.Fail(BackupBox("Can not open serial port!", "Error"));
  if (!steps.Show(kIdOpenPortDone) || !steps.Pause(kStepPauseMs) || !steps.Show(kIdTestPortLabel)) return false;

  // A stop request ends the tries at once.
  const int probed = RepeatHandshake(link, [&] { return HandshakeBackup(link, backup.csLink); });
  if (steps.Stopped()) return false;
  if (!probed) {
    steps.Fail(AppBox("serial port probe error!"));
    link.Close();
    return false;
  }
  if (!steps.Show(kIdTestPortDone) || !steps.Pause(kStepPauseMs)) return false;

  backup.receiver = ReceiverInfo{};
  if (!VersionQueryBackup(link, steps.Ui(), transfer, backup.receiver, backup.protocolVersion)) return false;
  if (!steps.ShowDumpProgress()) return false;

  DumpImage image;
  const bool dumped = DumpFlash(link, steps.Ui(), transfer.transferFormat, backup.protocolVersion, image);
  if (steps.Stopped()) return false;
  if (!dumped) return steps.Fail(AppBox("Failed to dump."));

  RebootBackup(link);
  if (steps.Stopped() || !SaveImage(backup, steps, image)) return false;
  return steps.Show(kIdLoadDone);
}

void FinishBackup(BackupSession& /*backup*/, CSerialLink& link, Frontend& ui) {
  BackupSteps steps(link, ui);
  if (steps.Show(kIdSaveLabel) && steps.Pause(kFinishPauseMs)) steps.Show(kIdSaveDone);
}

}  // namespace torvel
