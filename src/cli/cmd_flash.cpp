// flash IMAGE [--include-boot] [--verify] [--changed-only] [--backup FILE]: the connect road, then the whole
// image in one raw stream and the burn; or, with --changed-only, only the chunks the receiver's table shows it
// does not hold, through the chosen-chunks road (the download road's own check, as page 2's box).
#include <CLI/CLI.hpp>

#include "cli/road_steps.h"
#include "cli/usage.h"

namespace torvel::cli {

namespace {

class FlashCommand : public Command {
 public:
  explicit FlashCommand(CLI::App& root)
      : Command(root, "flash", "whole-image update: connect, then download (address, raw stream, burn), reboot") {
    app_->add_option("IMAGE", image_)->required()->check(CLI::ExistingFile);
    checks_.AddTo(*app_);
    app_->add_flag("--changed-only", changedOnly_,
                   "flash: send only the chunks whose id, place, length or header checksum differ from the\n"
                   "receiver's chunk table (\"NCRC\" always counts as changed; the boot loader only with\n"
                   "--include-boot). This trusts the receiver's headers: --verify makes it certain")
        ->group(kUpdateChecksGroup);
  }

  bool TakesIncludeBoot() const override { return true; }
  std::optional<std::vector<std::string>> ImageFiles() const override { return std::vector<std::string>{image_}; }
  bool KeepsOneFlashCopy() const override { return !checks_.backup.empty(); }

  int CheckArguments(Context& context) override {
    // Page 2 hides its include-boot-loader box when the settings say 0.
    if (context.options.includeBoot && context.settings.includeBoot == 0) {
      return UsageError(context.console, "--include-boot is not allowed: \"[Include_Boot]:\" is 0 in " +
                                             context.options.settingsPath);
    }
    // Walked before the receiver is even probed: an image that cannot be right is not sent unless forced
    // (--changed-only needs its chunks whatever --force says), and an empty one is never sent.
    const WalkResult walk = WalkImage(image_);
    const bool forced = checks_.force && !changedOnly_;
    if (walk.sound || (forced && walk.problem != WalkProblem::Empty)) return kExitOk;
    context.console.Line(Stream::Err, UnsoundChainText(image_, walk));
    if (!changedOnly_ && !forced) context.console.Line(Stream::Err, NothingSentText(image_));
    return kExitFailed;
  }

  int Run(Context& context) override {
    if (!Connect(context)) return kExitFailed;
    DownloadChoice choice;
    choice.updateAll = true;
    choice.includeBoot = context.options.includeBoot;
    choice.imagePath = image_;
    choice.force = checks_.force;
    choice.images = context.images;
    choice.selection.resize(context.session.receiver.chunks.size());
    DownloadChecks checks = checks_.Checks();
    checks.changedOnly = changedOnly_;
    return Download(context, choice, checks);
  }

 private:
  std::string image_;
  bool changedOnly_ = false;
  CheckOptions checks_;
};

}  // namespace

std::unique_ptr<Command> MakeFlashCommand(CLI::App& root) { return std::make_unique<FlashCommand>(root); }

}  // namespace torvel::cli
