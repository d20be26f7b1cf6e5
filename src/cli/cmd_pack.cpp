// pack DIR IMAGE: an image built from a manifest and its payload files, written by the backup's file rules.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "workflow/chunk_tools.h"

namespace torvel::cli {

namespace {

class PackCommand : public Command {
 public:
  explicit PackCommand(CLI::App& root)
      : Command(root, "pack",
                "offline: build IMAGE from DIR/chunks.json and its payload files: each header as\n"
                "the manifest has it, its length from its file, its checksum anew (\"NCRC\" stays),\n"
                "its slot as the manifest says (0xFF padding), the last chunk's offset 0; IMAGE is\n"
                "written as a backup is (a temporary renamed over it when complete)") {
    // The two positional arguments are taken in order, DIR and then IMAGE, and both are required.
    app_->add_option("DIR", dir_)->required();
    app_->add_option("IMAGE", image_)->required();
  }

  // It runs offline and needs no --port or settings file.
  bool TalksToReceiver() const override { return false; }
  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    const ChunkToolResult result = PackImage(dir_, image_);
    // On failure the problem text goes to stderr and no JSON document is set.
    if (!result.done) {
      context.console.Line(Stream::Err, result.problem);
      return kExitFailed;
    }
    // The manifest that PackImage returns becomes the JSON document, and its size is taken as the
    // chunk count in the summary line.
    if (context.options.json) context.document = result.manifest;
    context.console.Line(Stream::Out,
                         image_ + ": " + std::to_string(result.manifest.size()) + " chunks, chain sound");
    return kExitOk;
  }

 private:
  std::string dir_;
  std::string image_;
};

}  // namespace

// Constructing the command registers "pack" as a subcommand of root.
std::unique_ptr<Command> MakePackCommand(CLI::App& root) { return std::make_unique<PackCommand>(root); }

}  // namespace torvel::cli
