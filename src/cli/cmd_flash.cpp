// flash IMAGE [--include-boot]: the connect road, then the whole image in one raw stream and the burn.
#include <CLI/CLI.hpp>

#include "cli/road_steps.h"

namespace torvel::cli {

namespace {

class FlashCommand : public Command {
 public:
  explicit FlashCommand(CLI::App& root)
      : Command(root, "flash", "whole-image update: connect, then download (address, raw stream, burn), reboot") {
    app_->add_option("IMAGE", image_, "the image file")->required()->check(CLI::ExistingFile);
  }

  bool TakesIncludeBoot() const override { return true; }

  int CheckArguments(Context& context) override {
    // Page 2 hides its include-boot-loader box when the settings say 0.
    if (context.options.includeBoot && context.settings.includeBoot == 0) {
      return UsageError(context.console, "--include-boot is not allowed: \"[Include_Boot]:\" is 0 in " +
                                             context.options.settingsPath);
    }
    return kExitOk;
  }

  int Run(Context& context) override {
    if (!Connect(context)) return kExitFailed;
    DownloadChoice choice;
    choice.updateAll = 1;
    choice.includeBoot = context.options.includeBoot ? 1 : 0;
    choice.imagePath = image_;
    choice.selection.resize(context.session.receiver.chunks.size());
    return Download(context, choice);
  }

 private:
  std::string image_;
};

}  // namespace

std::unique_ptr<Command> MakeFlashCommand(CLI::App& root) { return std::make_unique<FlashCommand>(root); }

}  // namespace torvel::cli
