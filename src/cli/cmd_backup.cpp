// backup FILE: the backup road (open, probe, information query, dump, reboot, file) and its closing step.
#include <CLI/CLI.hpp>

#include "cli/road_steps.h"

namespace torvel::cli {

namespace {

class BackupCommand : public Command {
 public:
  explicit BackupCommand(CLI::App& root)
      : Command(root, "backup", "save a copy of the receiver's flash to FILE") {
    app_->add_option("FILE", file_)->required();
  }

  // One file takes one receiver's flash.
  bool RunsOnSeveralPorts() const override { return false; }
  bool KeepsOneFlashCopy() const override { return true; }

  int Run(Context& context) override {
    BackupSession backup;
    backup.fileName = file_;
    Session& session = context.session;
    session.port = PortFrom(context.options);
    session.transfer = context.settings;
    const Outcome outcome = DoBackup(backup, session, context.ui);
    if (backup.receiverKnown) context.receiver = ReceiverDocument(backup.version, backup.receiver);
    if (outcome != Outcome::Done) {
      ReportOpenFailure(context);
      session.link.Close();  // what the dialog's Cancel does after a failure
      return kExitFailed;
    }
    FinishBackup(session, context.ui);
    context.console.Line(Stream::Out, "Saved a copy of the flash to " + file_);
    return kExitOk;
  }

 private:
  std::string file_;
};

}  // namespace

std::unique_ptr<Command> MakeBackupCommand(CLI::App& root) { return std::make_unique<BackupCommand>(root); }

}  // namespace torvel::cli
