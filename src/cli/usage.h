#pragma once
// torvel-cli's --help: the layout its options' and commands' own descriptions are printed in. README.md
// carries the same text (a test compares them).
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
class ParseError;
class Validator;
}

namespace torvel::cli {

// The groups the help lists options in.
extern const char kGlobalOptionsGroup[];  // the root's options, which may stand before or after the command
extern const char kUpdateChecksGroup[];   // the update commands' options
extern const char kChunkToolsGroup[];     // unpack's, pack's and diff's options

// Lays app's --help out as torvel-cli's help.
void SetHelpLayout(CLI::App& app);

// The line that ends every usage error.
extern const char kTryHelp[];

// An option's value that must be one of choices (a name, in any letter case, and the value it stands for):
// anything else is refused with the list of names.
CLI::Validator OneOf(std::vector<std::pair<std::string, std::string>> choices);

// What went wrong in a command line, in plain words: an unknown command is named with the list of commands,
// an unknown option or a stray argument is named; other errors (a bad choice, a missing value) keep the
// text their check gave.
std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error);

}  // namespace torvel::cli
