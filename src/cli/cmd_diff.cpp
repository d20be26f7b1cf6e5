// diff A B: two images or backups compared chunk by chunk, by id.
#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "workflow/chunk_tools.h"

namespace torvel::cli {

namespace {

// Offline command: it reads two files and never a receiver, and it can fill the JSON document.
class DiffCommand : public Command {
 public:
  explicit DiffCommand(CLI::App& root)
      : Command(root, "diff",
                "offline: compare two images or backups chunk by chunk, by id, in A's order:\n"
                "\"NAME: same\", \"NAME: differs at 0xADDRESS\" (the first differing byte of the\n"
                "chunk's slot, as an offset in A), \"NAME: only in A\", then \"NAME: only in B\";\n"
                "exit 0 when all are the same, 1 when anything differs, 2 when either is not sound") {
    app_->add_option("A", a_)->required();
    app_->add_option("B", b_)->required();
  }

  // Prepare and CheckSeveralPorts skip the --port, settings-file and several-port checks for
  // commands that return false here.
  bool TalksToReceiver() const override { return false; }
  bool WritesJson() const override { return true; }

  // An unsound file stops the run before any comparison is printed, with kExitUnsound. With --json
  // the console's text stream is stderr, so the lines land beside the document rather than inside
  // it.
  int Run(Context& context) override {
    const DiffResult diff = DiffImages(a_, b_);
    if (!diff.sound) {
      context.console.Line(Stream::Err, diff.problem);
      return kExitUnsound;
    }
    if (context.options.json) context.document = DiffDocument(diff.comparisons);
    bool same = true;
    for (const ChunkDiff& comparison : diff.comparisons) {
      context.console.Line(Stream::Out, ChunkDiffText(comparison));
      // Any result other than Same makes the exit kExitFailed; an empty comparison list counts as
      // the same.
      same = same && comparison.result == ChunkDiff::Result::Same;
    }
    return same ? kExitOk : kExitFailed;
  }

 private:
  std::string a_;
  std::string b_;
};

}  // namespace

std::unique_ptr<Command> MakeDiffCommand(CLI::App& root) { return std::make_unique<DiffCommand>(root); }

}  // namespace torvel::cli
