// flash-chunks CHUNK=FILE ... [--verify] [--backup FILE]: the connect road, then each file assigned to its receiver chunk as page 2
// does it, then the chosen chunks sent (the others moved) and the burn.
#include <CLI/CLI.hpp>
#include <set>

#include "cli/chunk_arg.h"
#include "cli/road_steps.h"
#include "image/chunk_file.h"
#include "workflow/image_texts.h"

namespace torvel::cli {

namespace {

// CheckArguments parses CHUNK=FILE arguments before connecting. Run resolves them against the
// receiver's chunk table and has each file accepted for its row. It then hands the selection to
// Download.
class FlashChunksCommand : public Command {
 public:
  explicit FlashChunksCommand(CLI::App& root)
      : Command(root, "flash-chunks",
                "chosen-chunks update; CHUNK is a chunk id (0x04FB0100) or a name shown by info") {
    // Kept as raw texts; CheckArguments parses them into args_, which ImageFiles and Run read
    // afterward.
    app_->add_option("CHUNKS", texts_)->type_name("CHUNK=FILE")->required();
    checks_.AddTo(*app_);
  }

  // Files in the order given; empty until CheckArguments has filled args_.
  std::optional<std::vector<std::string>> ImageFiles() const override {
    std::vector<std::string> files;
    for (const ChunkArg& arg : args_) files.push_back(arg.file);
    return files;
  }
  bool KeepsOneFlashCopy() const override { return !checks_.backup.empty(); }

  int CheckArguments(Context& context) override {
    // Cleared so that a second call does not add to arguments already parsed.
    args_.clear();
    std::set<uint32_t> ids;
    for (const std::string& text : texts_) {
      ChunkArg arg;
      std::string why;
      if (!ParseChunkArg(text, arg, why)) return UsageError(context.console, why);
      why = CLI::ExistingFile(arg.file);
      if (!why.empty()) return UsageError(context.console, why);
      // Ids can be checked against the settings' mask and for repeats before any receiver is
      // reached; names wait for the receiver's table in Run.
      if (arg.byId && context.settings.IsMasked(arg.id)) return MaskedError(context, arg);
      // insert's second is false when the id is already in the set, as with 0x04FB0100=a
      // 0x04FB0100=b.
      if (arg.byId && !ids.insert(arg.id).second) return TwiceError(context, arg);
      args_.push_back(arg);
    }
    return kExitOk;
  }

  int Run(Context& context) override {
    if (!Connect(context)) return kExitFailed;
    const Session& session = context.session;

    // Every argument must name a chunk of this receiver before any file is looked at.
    std::vector<int> rows;
    for (const ChunkArg& arg : args_) {
      int index = -1;
      // A name matching only masked rows gives Masked rather than NotFound, so the message says
      // why it cannot be chosen.
      switch (FindReceiverChunk(session.receiver, context.settings, arg, index)) {
        case ChunkMatch::Found: break;
        case ChunkMatch::Masked: return MaskedError(context, arg);
        case ChunkMatch::NotFound:
          return UsageError(context.console, "the receiver has no chunk " + arg.chunk + " (torvel-cli info lists them)");
      }
      // Catches two arguments reaching one row, such as an id and the name of the same chunk,
      // which CheckArguments could not compare.
      for (int row : rows) {
        if (row == index) return TwiceError(context, arg);
      }
      rows.push_back(index);
    }

    DownloadChoice choice;
    choice.updateAll = false;
    choice.selection.resize(session.receiver.chunks.size());
    for (size_t i = 0; i < args_.size(); ++i) {
      // rows[i] belongs to args_[i]: the loop above pushed exactly one row per argument, in order.
      const int j = rows[i];
      const ChunkFileDecision decision =
          DecideChunkFile(args_[i].file, session.receiver.chunks[j], session.firstChunkVersion,
                          choice.selection[j], checks_.force);
      for (const Message& message : ChunkFileMessages(decision)) context.ui.ShowMessage(message);
      // The first refused file ends the run after its messages, before Download sends anything.
      if (!decision.Accepted()) return kExitFailed;
      choice.selection[j] = decision.row;
    }
    return Download(context, choice, checks_.Checks());
  }

 private:
  static int MaskedError(Context& context, const ChunkArg& arg) {
    return UsageError(context.console, "chunk " + arg.chunk + " is masked by \"[Chunk_Masked]:\" in " +
                                           context.options.settingsPath + " and cannot be chosen");
  }
  static int TwiceError(Context& context, const ChunkArg& arg) {
    return UsageError(context.console, "chunk " + arg.chunk + " is given more than once");
  }

  std::vector<std::string> texts_;
  std::vector<ChunkArg> args_;
  CheckOptions checks_;
};

}  // namespace

std::unique_ptr<Command> MakeFlashChunksCommand(CLI::App& root) {
  return std::make_unique<FlashChunksCommand>(root);
}

}  // namespace torvel::cli
