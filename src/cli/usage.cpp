/*
 * Lays out torvel-cli's --help and turns CLI11 parse failures into short usage texts.
 * SetHelpLayout installs a HelpLayout formatter whose sections are keyed by the group names below.
 * OneOf gives options a case-insensitive choice check that rewrites the value in place. After a
 * failed parse, ParseErrorText gathers the words left on the root and its subcommands, then picks
 * a text from whether a command was given, the error's type and those words. Anything it does not
 * recognise falls back to CLI11's own message.
 */
#include "cli/usage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>

#include "help/help_layout.h"

namespace torvel::cli {

// Each group name is also its section's heading (with ":" appended), so an option lands in a
// section only when its group is this exact text.
const char kGlobalOptionsGroup[] = "Options (before or after COMMAND)";
const char kUpdateChecksGroup[] = "Update checks (flash, flash-chunks)";
const char kChunkToolsGroup[] = "Chunk tools (unpack, pack, diff)";

const char kTryHelp[] = "Try torvel-cli --help.";

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string CommandList(const CLI::App& app) {
  std::string list;
  // An empty filter returns every subcommand in definition order, joined as "a, b, c".
  for (const CLI::App* c : app.get_subcommands({})) list += (list.empty() ? "" : ", ") + c->get_name();
  return list;
}

// The words of the command line that CLI11 could not place: what follows the failure, left unparsed.
std::vector<std::string> Unplaced(const CLI::App& app) {
  // A failed parse leaves its leftover words on whichever app was parsing, so the root's and every
  // subcommand's are joined.
  std::vector<std::string> words = app.remaining();
  for (const CLI::App* c : app.get_subcommands({})) {
    const std::vector<std::string> own = c->remaining();
    words.insert(words.end(), own.begin(), own.end());
  }
  return words;
}

// A lone "-" is not taken as an option.
bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The commands that have the option word ("--verify=x" counts as "--verify"), as a list; "" for none.
std::string CommandsTaking(const CLI::App& app, const std::string& word) {
  // Without '=', find gives npos and substr keeps the whole word.
  const std::string name = word.substr(0, word.find('='));
  std::string list;
  for (const CLI::App* c : app.get_subcommands({})) {
    // get_option_no_throw returns null instead of throwing for a command lacking the option.
    if (c->get_option_no_throw(name) != nullptr) list += (list.empty() ? "" : ", ") + c->get_name();
  }
  return list;
}

}  // namespace

// A matching name returns an empty string, which CLI11 takes as accepted. Only a full pass with no
// match builds the complete name list. For example, choices {{"Fast","1"}} turn "FAST" into "1".
CLI::Validator OneOf(std::vector<std::pair<std::string, std::string>> choices) {
  return CLI::Validator(
      [choices](std::string& value) -> std::string {
        std::string names;
        for (const auto& [name, stands] : choices) {
          if (Lower(value) == Lower(name)) {
            value = stands;
            return std::string();
          }
          names += (names.empty() ? "" : ", ") + name;
        }
        return value + " is not one of " + names;
      },
      "");
}

std::string ParseErrorText(const CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> unplaced = Unplaced(app);
  // Without arguments, get_subcommands gives only the commands the parse actually chose.
  const bool commandGiven = !app.get_subcommands().empty();
  if (!commandGiven) {
    // A word where the command stands that names none: CLI11 only says that a command is required.
    for (const std::string& word : unplaced) {
      if (!IsOption(word)) return "unknown command " + word + "; the commands are " + CommandList(app);
    }
    // Reached only when every unplaced word is an option.
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
      return "no command given; the commands are " + CommandList(app);
  }
  // Only the first stray word is named, since CLI11 may leave the rest unparsed after it.
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !unplaced.empty()) {
    const std::string& word = unplaced.front();
    if (IsOption(word)) {
      const std::string owners = CommandsTaking(app, word);
      // An option some command takes, used where that command was not given, is reported with its
      // owners rather than as unknown.
      return owners.empty() ? "unknown option " + word : word + " belongs to " + owners;
    }
    return "unexpected argument " + word;
  }
  // "--port: 1 required DEVICE missing"
  static const std::regex missingValue("^(-[^:]+): [0-9]+ required (.+) missing$");
  std::smatch m;
  const std::string text = error.what();
  // "--port: 1 required DEVICE missing" becomes "--port needs a value: DEVICE".
  if (std::regex_match(text, m, missingValue)) return m[1].str() + " needs a value: " + m[2].str();
  return text;
}

namespace {

// What no option describes: the settings file, the exit status and a few command lines. The manual page takes
// these as sections of their own (packaging/CMakeLists.txt names them).
constexpr char kHelpFoot[] =
    "Settings file:\n"
    "  The commands that talk to a receiver first read the settings file (--settings FILE; default setting.txt\n"
    "  in the current folder), at most 64 KiB. Four keys, each found anywhere in the file (the first one counts,\n"
    "  letter case as shown), the value right after the colon:\n"
    "    [TRANSFER_FORMAT2]:   required; 1 or 2 (a receiver with a protocol version switches to 2 itself)\n"
    "    [Include_Boot]:       required; 0 refuses --include-boot, any other number allows it\n"
    "    [Zip]:                optional; the receiver's reply decides at every connect whether images go\n"
    "                          compressed\n"
    "    [Chunk_Masked]:       required, the list may be empty; the ids of chunks that are never written,\n"
    "                          hexadecimal, each followed by a comma, at most 15. The list runs to the end of\n"
    "                          the file (every later comma ends another id): keep this key last\n"
    "  For example:\n"
    "    [TRANSFER_FORMAT2]:2\n"
    "    [Include_Boot]:0\n"
    "    [Zip]:0\n"
    "    [Chunk_Masked]:E3000010,\n"
    "  A file that cannot be used stops the command with \"Fail to Read setting.txt\" and a line that names\n"
    "  the file tried and why (not found, empty, a key missing, a bad value and its line).\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the operation failed (the reason is printed on stderr), or its output could not be written\n"
    "  2  a usage error, or a settings file that cannot be used; diff: A or B is not a sound chain\n"
    "\n"
    "Examples:\n"
    "  torvel-cli ports\n"
    "  torvel-cli --port /dev/ttyUSB0 info\n"
    "  torvel-cli inspect firmware.bin\n"
    "  torvel-cli --port /dev/ttyUSB0 flash firmware.bin --verify --backup old.bin\n"
    "  torvel-cli --port /dev/ttyUSB0 flash-chunks MAINCODE=main.bin\n"
    "  torvel-cli --port /dev/ttyUSB0 backup receiver.bin\n"
    "  torvel-cli unpack receiver.bin parts\n"
    "  torvel-cli diff receiver.bin firmware.bin\n";

}  // namespace

void SetHelpLayout(CLI::App& app) {
  using Lists = HelpSection::Lists;
  // The numbers are description columns: 33 leaves room for the command synopses. Sections print
  // in this order, separated by a blank line, with kHelpFoot last.
  app.formatter(std::make_shared<HelpLayout>(
      "torvel-cli [OPTIONS] COMMAND [ARGS]\n\n",
      std::vector<HelpSection>{
          {Lists::Options, kGlobalOptionsGroup, std::string(kGlobalOptionsGroup) + ":", 20},
          {Lists::Commands, "", "Commands:", 33},
          {Lists::CommandOptions, kUpdateChecksGroup, std::string(kUpdateChecksGroup) + ":", 20},
          {Lists::CommandOptions, kChunkToolsGroup, std::string(kChunkToolsGroup) + ":", 20},
      },
      "\n", kHelpFoot));
}

}  // namespace torvel::cli
