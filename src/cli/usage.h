#pragma once
// torvel-cli's --help: the layout its options' and commands' own descriptions are printed in. README.md
// carries the same text (a test compares them).
#include <string>

namespace CLI {
class App;
}

namespace torvel::cli {

// The groups the help lists options in.
extern const char kGlobalOptionsGroup[];  // the root's options, which may stand before or after the command
extern const char kUpdateChecksGroup[];   // the update commands' options
extern const char kChunkToolsGroup[];     // unpack's, pack's and diff's options

// Lays app's --help out as torvel-cli's help.
void SetHelpLayout(CLI::App& app);

}  // namespace torvel::cli
