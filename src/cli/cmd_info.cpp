// info: the connect road, then what it learnt of the receiver.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "cli/road_steps.h"

namespace torvel::cli {

namespace {

// The version the information query put into the title ("... Protocol version: 2.2"); "none" when the
// receiver's reply carried no protocol marker.
std::string ProtocolVersionOf(const std::string& title) {
  static const std::string kLabel = "Protocol version: ";
  const size_t at = title.find(kLabel);
  return at == std::string::npos ? "none" : title.substr(at + kLabel.size());
}

std::string ChunkLine(int index, const ChunkHeader& chunk) {
  char line[128];
  std::snprintf(line, sizeof line, "%2d  0x%08X  %-16s  %-16s  %u", index, chunk.id, TextOf(chunk.name).c_str(),
                TextOf(chunk.version).c_str(), SlotSize(chunk));
  return line;
}

class InfoCommand : public Command {
 public:
  explicit InfoCommand(CLI::App& root)
      : Command(root, "info", "connect (probe + information query) and print what the receiver reports") {}

  int Run(Context& context) override {
    Session session;
    if (!Connect(context, session)) return kExitFailed;
    const ReceiverInfo& receiver = session.receiver;
    Console& out = context.console;
    out.Line(Stream::Out, "protocol version: " + ProtocolVersionOf(context.ui.Title()));
    char line[64];
    std::snprintf(line, sizeof line, "flash size: 0x%X (%u KiB)", receiver.flashSize, receiver.flashSize / 1024);
    out.Line(Stream::Out, line);
    std::snprintf(line, sizeof line, "chunks: %d", receiver.chunkCount);
    out.Line(Stream::Out, line);
    for (size_t i = 0; i < receiver.chunks.size(); ++i) {
      out.Line(Stream::Out, ChunkLine(static_cast<int>(i), receiver.chunks[i]));
    }
    return kExitOk;
  }
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand(CLI::App& root) { return std::make_unique<InfoCommand>(root); }

}  // namespace torvel::cli
