#include "cli/usage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <regex>

#include "help/help_layout.h"

namespace torvel::cli {

const char kGlobalOptionsGroup[] = "Options (before or after COMMAND)";
const char kUpdateChecksGroup[] = "Update checks (flash, flash-chunks)";

const char kTryHelp[] = "Try torvel-cli --help.";

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string CommandList(const CLI::App& app) {
  std::string list;
  for (const CLI::App* c : app.get_subcommands({})) list += (list.empty() ? "" : ", ") + c->get_name();
  return list;
}

// The words of the command line that CLI11 could not place: what follows the failure, left unparsed.
std::vector<std::string> Unplaced(const CLI::App& app) {
  std::vector<std::string> words = app.remaining();
  for (const CLI::App* c : app.get_subcommands({})) {
    const std::vector<std::string> own = c->remaining();
    words.insert(words.end(), own.begin(), own.end());
  }
  return words;
}

bool IsOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// The commands that have the option word ("--verify=x" counts as "--verify"), as a list; "" for none.
std::string CommandsTaking(const CLI::App& app, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  std::string list;
  for (const CLI::App* c : app.get_subcommands({})) {
    if (c->get_option_no_throw(name) != nullptr) list += (list.empty() ? "" : ", ") + c->get_name();
  }
  return list;
}

}  // namespace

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
  const bool commandGiven = !app.get_subcommands().empty();
  if (!commandGiven) {
    // A word where the command stands that names none: CLI11 only says that a command is required.
    for (const std::string& word : unplaced) {
      if (!IsOption(word)) return "unknown command " + word + "; the commands are " + CommandList(app);
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
      return "no command given; the commands are " + CommandList(app);
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !unplaced.empty()) {
    const std::string& word = unplaced.front();
    if (IsOption(word)) {
      const std::string owners = CommandsTaking(app, word);
      return owners.empty() ? "unknown option " + word : word + " belongs to " + owners;
    }
    return "unexpected argument " + word;
  }
  // "--port: 1 required DEVICE missing"
  static const std::regex missingValue("^(-[^:]+): [0-9]+ required (.+) missing$");
  std::smatch m;
  const std::string text = error.what();
  if (std::regex_match(text, m, missingValue)) return m[1].str() + " needs a value: " + m[2].str();
  return text;
}

void SetHelpLayout(CLI::App& app) {
  using Lists = HelpSection::Lists;
  app.formatter(std::make_shared<HelpLayout>(
      "torvel-cli [OPTIONS] COMMAND [ARGS]\n\n",
      std::vector<HelpSection>{
          {Lists::Options, kGlobalOptionsGroup, std::string(kGlobalOptionsGroup) + ":", 20},
          {Lists::Commands, "", "Commands:", 33},
          {Lists::CommandOptions, kUpdateChecksGroup, std::string(kUpdateChecksGroup) + ":", 20},
      },
      "\n"));
}

}  // namespace torvel::cli
