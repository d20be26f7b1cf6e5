// inspect IMAGE: walks and verifies an image's chunk chain offline, one line per chunk.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/road_steps.h"
#include "image/image_walk.h"

namespace torvel::cli {

namespace {

// The column widths match ChunkLine's format, so the heading stands over its fields.
constexpr char kHeading[] = "place       id          name              version           length      slot        checksum";

// The checksum column reads "ok" when crcChecked is set and "NCRC" otherwise. The length and slot
// are padded to 10 so that the last column lines up.
std::string ChunkLine(const WalkedChunk& chunk) {
  const ChunkHeader& h = chunk.header;
  char line[160];
  std::snprintf(line, sizeof line, "0x%08X  0x%08X  %-16s  %-16s  %-10u  %-10u  %s", chunk.position, h.id,
                ShownText(h.name).c_str(), ShownText(h.version).c_str(), h.length, SlotSize(h),
                chunk.crcChecked ? "ok" : "NCRC");
  return line;
}

class InspectCommand : public Command {
 public:
  explicit InspectCommand(CLI::App& root)
      : Command(root, "inspect", "offline: walk and verify an image's chunk chain, one line per chunk") {
    app_->add_option("IMAGE", image_)->required()->check(CLI::ExistingFile);
  }

  // It needs no --port and no settings file, so it runs without a receiver.
  bool TalksToReceiver() const override { return false; }
  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    const WalkResult walk = WalkImage(image_);
    if (context.options.json) context.document = WalkDocument(image_, walk);
    Console& out = context.console;
    // The heading is printed only when at least one chunk was walked, so an image that yields none
    // prints no empty table.
    if (!walk.chunks.empty()) out.Line(Stream::Out, kHeading);
    for (const WalkedChunk& chunk : walk.chunks) out.Line(Stream::Out, ChunkLine(chunk));
    // The chunks walked before the chain failed are already listed above the failure text, which
    // goes to stderr with exit status 1.
    if (!walk.sound) {
      out.Line(Stream::Err, UnsoundChainText(image_, walk));
      return kExitFailed;
    }
    out.Line(Stream::Out, image_ + ": " + std::to_string(walk.chunks.size()) + " chunks, chain sound");
    return kExitOk;
  }

 private:
  std::string image_;
};

}  // namespace

// Constructing the command registers "inspect" as a subcommand of root.
std::unique_ptr<Command> MakeInspectCommand(CLI::App& root) { return std::make_unique<InspectCommand>(root); }

}  // namespace torvel::cli
