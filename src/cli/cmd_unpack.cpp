// unpack IMAGE DIR [--force]: an image's or a backup's chain taken apart into payload files and a manifest.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/usage.h"
#include "workflow/chunk_tools.h"

namespace torvel::cli {

namespace {

class UnpackCommand : public Command {
 public:
  explicit UnpackCommand(CLI::App& root)
      : Command(root, "unpack",
                "offline: take a sound image, or a backup (a copy of a flash), apart into DIR:\n"
                "for each chunk a payload file DIR/NN-NAME.bin (the length - 112 bytes after its\n"
                "header: the file flash-chunks takes for it) and the manifest DIR/chunks.json.\n"
                "A backup's chain ends at the header whose offset is 0; what follows is erased\n"
                "flash, not a chunk") {
    // The positional order is IMAGE and then DIR, the reverse of pack.
    app_->add_option("IMAGE", image_)->required();
    app_->add_option("DIR", dir_)->required();
    // The flag is listed under kChunkToolsGroup in the help output.
    app_->add_flag("--force", force_,
                   "unpack: write into a DIR that already holds a chunks.json or payload files of\n"
                   "the same names (they are replaced)")
        ->group(kChunkToolsGroup);
  }

  // It runs offline and needs no --port or settings file.
  bool TalksToReceiver() const override { return false; }
  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    // force_ is passed through unchanged; whether existing files are refused or replaced is
    // decided inside UnpackImage.
    const ChunkToolResult result = UnpackImage(image_, dir_, force_);
    if (!result.done) {
      context.console.Line(Stream::Err, result.problem);
      return kExitFailed;
    }
    if (context.options.json) context.document = result.manifest;
    // Each written file is printed on stdout, one per line, in the order result.files holds them.
    for (const std::string& file : result.files) context.console.Line(Stream::Out, file);
    return kExitOk;
  }

 private:
  std::string image_;
  std::string dir_;
  // It is false unless --force is given, so by default existing files are not overwritten.
  bool force_ = false;
};

}  // namespace

// Constructing the command registers "unpack" as a subcommand of root.
std::unique_ptr<Command> MakeUnpackCommand(CLI::App& root) { return std::make_unique<UnpackCommand>(root); }

}  // namespace torvel::cli
