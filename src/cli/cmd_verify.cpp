// verify IMAGE: the connect road, then the flash read back (the backup's dump form) and every chunk of IMAGE
// compared with the flash at the same place, one line each. Nothing is written; the receiver is rebooted as
// after a backup.
#include <CLI/CLI.hpp>

#include "cli/road_steps.h"
#include "image/flash_compare.h"
#include "image/whole_image.h"
#include "workflow/image_texts.h"

namespace torvel::cli {

namespace {

class VerifyCommand : public Command {
 public:
  explicit VerifyCommand(CLI::App& root)
      : Command(root, "verify",
                "connect, read the flash back and compare every chunk of IMAGE with the flash at\n"
                "the same place, one line per chunk (\"NAME: same\" or \"NAME: differs at\n"
                "0xADDRESS\"); nothing is written; the receiver is rebooted at the end") {
    app_->add_option("IMAGE", image_)->required()->check(CLI::ExistingFile);
  }

  std::optional<std::vector<std::string>> ImageFiles() const override { return std::vector<std::string>{image_}; }

  int CheckArguments(Context& context) override {
    walk_ = WalkImage(image_);
    if (!walk_.sound) {
      context.console.Line(Stream::Err, UnsoundChainText(image_, walk_));
      return kExitFailed;
    }
    return ImageReady(context.ui, ReadWholeFile(image_, bytes_)) ? kExitOk : kExitFailed;
  }

  int Run(Context& context) override {
    if (!Connect(context)) return kExitFailed;
    const ReadBackResult read = ReadBackWorker(context.session, context.ui);
    context.session.link.Close();
    if (read.outcome != Outcome::Done) {
      ReportOpenFailure(context);
      return kExitFailed;
    }
    bool allSame = true;
    for (const WalkedChunk& chunk : walk_.chunks) {
      const std::string name = TextOf(chunk.header.name);
      const std::optional<uint32_t> at = FirstDifference(read.flash, ChunkRun(chunk));
      allSame = allSame && !at;
      context.console.Line(Stream::Out, at ? name + ": differs at " + FlashAddressText(*at) : name + ": same");
    }
    return allSame ? kExitOk : kExitFailed;
  }

 private:
  // The chunk's slot in the image (its length + 16 for the last), which stands at the same place in the flash.
  FlashRun ChunkRun(const WalkedChunk& chunk) const {
    FlashRun run;
    run.address = chunk.position;
    const size_t begin = std::min<size_t>(chunk.position, bytes_.size());
    const size_t end = std::min<size_t>(begin + SlotSize(chunk.header), bytes_.size());
    run.bytes.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(begin),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(end));
    return run;
  }

  std::string image_;
  WalkResult walk_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<Command> MakeVerifyCommand(CLI::App& root) { return std::make_unique<VerifyCommand>(root); }

}  // namespace torvel::cli
