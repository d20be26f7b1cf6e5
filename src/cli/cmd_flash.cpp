// flash IMAGE [--include-boot] [--verify] [--changed-only] [--backup FILE]: the connect road, then the whole
// image in one raw stream and the burn; or, with --changed-only, only the chunks the receiver's table shows it
// does not hold, through the chosen-chunks road.
#include <CLI/CLI.hpp>

#include "cli/road_steps.h"
#include "cli/usage.h"
#include "workflow/changed_chunks.h"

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
    if (changedOnly_) {
      walk_ = WalkImage(image_);
      if (!walk_.sound) {
        context.console.Line(Stream::Err, UnsoundChainText(image_, walk_));
        return kExitFailed;
      }
    }
    return kExitOk;
  }

  int Run(Context& context) override {
    if (!Connect(context)) return kExitFailed;
    if (changedOnly_) return FlashChangedChunks(context);
    DownloadChoice choice;
    choice.updateAll = true;
    choice.includeBoot = context.options.includeBoot;
    choice.imagePath = image_;
    choice.images = context.images;
    choice.selection.resize(context.session.receiver.chunks.size());
    return Download(context, choice, checks_.Checks());
  }

 private:
  int FlashChangedChunks(Context& context) {
    const ChunkComparison comparison =
        CompareWithReceiver(walk_.chunks, context.session.receiver, context.options.includeBoot);
    if (!comparison.sameLayout) {
      context.console.Line(Stream::Err, image_ +
                                            ": its chunks (ids and places) are not laid out as the receiver's "
                                            "table; --changed-only cannot be used, update the whole image "
                                            "(flash without --changed-only)");
      return kExitFailed;
    }
    if (comparison.changed.empty()) {
      context.console.Line(Stream::Out,
                           "Nothing to write: the receiver already holds every chunk of " + image_ + ".");
      return kExitOk;
    }
    DownloadChoice choice;
    choice.updateAll = false;
    choice.selection = ChangedChunkRows(image_, walk_.chunks, comparison);
    return Download(context, choice, checks_.Checks());
  }

  std::string image_;
  bool changedOnly_ = false;
  CheckOptions checks_;
  WalkResult walk_;
};

}  // namespace

std::unique_ptr<Command> MakeFlashCommand(CLI::App& root) { return std::make_unique<FlashCommand>(root); }

}  // namespace torvel::cli
