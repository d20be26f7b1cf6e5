#pragma once
// A program's --help, laid out from its CLI11 definitions: every option, command and argument is described
// once, where it is defined, and this formatter prints those descriptions in the program's own layout. A
// description may hold '\n' where its line is to break; the next line begins under the description column.
//
// The help is a head (the synopsis and whatever precedes the lists), sections, each a heading and a list, and a
// foot of plain text. The sections:
//   Options         the root's options of one CLI11 group, in the order they were defined
//   Commands        the subcommands: "NAME ARGS [--option VALUE] ..." (made from the subcommand's
//                   arguments and options) and the subcommand's description
//   CommandOptions  the options of one group on any subcommand, each once however many subcommands take it
// A subcommand's help is the program's. An option in a group no section names still appears, in a section of its own after the others, so that no
// option can go unlisted.
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace torvel {

struct HelpSection {
  enum class Lists { Options, Commands, CommandOptions };
  Lists lists = Lists::Options;
  std::string group;    // Options, CommandOptions: the CLI11 group listed
  std::string heading;  // its line above the list; "" for none
  size_t column = 20;   // where the descriptions begin
};

class HelpLayout : public CLI::FormatterBase {
 public:
  // separator: what stands between two sections ("\n" for a blank line); foot: text after the last list
  // (after a separator), for what no option describes.
  HelpLayout(std::string head, std::vector<HelpSection> sections, std::string separator, std::string foot = "");

  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;

  // "  NAME    description", the description's own lines under its column; a name that leaves no room
  // stands on a line of its own.
  static std::string Item(const std::string& name, const std::string& description, size_t column);
  // "-h, --help", "--port DEVICE".
  static std::string OptionName(const CLI::Option& option);
  // "flash IMAGE [--verify] [--backup FILE]".
  static std::string CommandSynopsis(const CLI::App& command);

 private:
  std::string Section(const CLI::App& app, const HelpSection& section) const;

  std::string head_;
  std::vector<HelpSection> sections_;
  std::string separator_;
  std::string foot_;
};

}  // namespace torvel
