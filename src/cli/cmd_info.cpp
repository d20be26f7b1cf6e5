// info: the connect road, then what it learnt of the receiver.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/road_steps.h"

namespace torvel::cli {

namespace {

// "2.2"; "none" when the receiver's reply carried no protocol marker.
std::string ProtocolVersionOf(const InfoWord& version) {
  // Both numbers are printed in decimal with a dot between them; when marker is false, whatever
  // major and minor hold is dropped.
  return version.marker ? std::to_string(version.major) + "." + std::to_string(version.minor) : "none";
}

// Builds one table row: the index right-aligned in two places, the id as eight hex digits, and
// name and version padded to 16, then the slot size. snprintf cuts a row longer than 127
// characters.
std::string ChunkLine(int index, const ChunkHeader& chunk) {
  char line[128];
  std::snprintf(line, sizeof line, "%2d  0x%08X  %-16s  %-16s  %u", index, chunk.id, ShownText(chunk.name).c_str(),
                ShownText(chunk.version).c_str(), SlotSize(chunk));
  return line;
}

class InfoCommand : public Command {
 public:
  explicit InfoCommand(CLI::App& root)
      : Command(root, "info",
                "connect (probe + information query); print the protocol version, flash size,\n"
                "and the chunk table, one line per chunk: index, id as 0x%08X, name, version,\n"
                "slot size (its offset, or length + 16 for the last chunk)") {}

  bool WritesJson() const override { return true; }

  int Run(Context& context) override {
    ConnectResult connected;
    // A failed connect returns before the JSON document is set or any line is printed.
    if (!Connect(context, &connected)) return kExitFailed;
    const ReceiverInfo& receiver = context.session.receiver;
    // The document and the text lines come from the same connect result; with --json the lines are
    // still written through the console.
    if (context.options.json) context.document = ReceiverDocument(connected.version, receiver);
    Console& out = context.console;
    out.Line(Stream::Out, "protocol version: " + ProtocolVersionOf(connected.version));
    char line[64];
    // For example, 0x100000 prints "flash size: 0x100000 (1024 KiB)". The KiB figure is an integer
    // division, so a size that is not a multiple of 1024 is rounded down.
    std::snprintf(line, sizeof line, "flash size: 0x%X (%u KiB)", receiver.flashSize, receiver.flashSize / 1024);
    out.Line(Stream::Out, line);
    std::snprintf(line, sizeof line, "chunks: %d", static_cast<int>(receiver.chunks.size()));
    out.Line(Stream::Out, line);
    // Rows are numbered from 0, in the order the receiver reported its chunks.
    for (size_t i = 0; i < receiver.chunks.size(); ++i) {
      out.Line(Stream::Out, ChunkLine(static_cast<int>(i), receiver.chunks[i]));
    }
    return kExitOk;
  }
};

}  // namespace

// Constructing the command registers "info" as a subcommand of root.
std::unique_ptr<Command> MakeInfoCommand(CLI::App& root) { return std::make_unique<InfoCommand>(root); }

}  // namespace torvel::cli
