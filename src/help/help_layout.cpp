#include "help/help_layout.h"

#include <algorithm>
#include <utility>

namespace torvel {

namespace {

// The options a help lists. A subcommand's copy of the root's help flag is the root's, listed there.
std::vector<const CLI::Option*> ListedOptions(const CLI::App& app) {
  const bool root = app.get_parent() == nullptr;
  return app.get_options([&app, root](const CLI::Option* o) {
    return o->nonpositional() && (root || (o != app.get_help_ptr() && o != app.get_help_all_ptr()));
  });
}

// What a value is called: the type name as set, without the validators' descriptions CLI11 appends.
std::string ValueName(const CLI::Option& option) {
  const std::string full = option.get_type_name();
  return full.substr(0, full.find(':'));
}

// A flag has no type name.
bool TakesValue(const CLI::Option& option) { return !ValueName(option).empty(); }

// A positional argument as a synopsis shows it: its type name when one was given ("CHUNK=FILE", a text
// its name could not be), else its name; "..." when it takes several.
std::string ArgumentName(const CLI::Option& option) {
  const std::string type = ValueName(option);
  std::string shown = type.empty() || type == "TEXT" ? option.get_name(true) : type;
  if (option.get_items_expected_max() > 1) shown += " ...";
  return shown;
}

bool Listed(const std::vector<HelpSection>& sections, HelpSection::Lists lists, const std::string& group) {
  return std::any_of(sections.begin(), sections.end(),
                     [&](const HelpSection& s) { return s.lists == lists && s.group == group; });
}

}  // namespace

HelpLayout::HelpLayout(std::string head, std::vector<HelpSection> sections, std::string separator, std::string foot)
    : head_(std::move(head)), sections_(std::move(sections)), separator_(std::move(separator)), foot_(std::move(foot)) {}

std::string HelpLayout::Item(const std::string& name, const std::string& description, size_t column) {
  std::string out = "  " + name;
  if (description.empty()) return out + "\n";
  if (out.size() + 1 > column) out += "\n" + std::string(column, ' ');
  else out.resize(column, ' ');
  for (const char c : description) {
    out += c;
    if (c == '\n') out += std::string(column, ' ');
  }
  return out + "\n";
}

std::string HelpLayout::OptionName(const CLI::Option& option) {
  std::string name;
  for (const std::string& s : option.get_snames()) name += (name.empty() ? "-" : ", -") + s;
  for (const std::string& l : option.get_lnames()) name += (name.empty() ? "--" : ", --") + l;
  if (TakesValue(option)) name += " " + ValueName(option);
  return name;
}

std::string HelpLayout::CommandSynopsis(const CLI::App& command) {
  std::string synopsis = command.get_name();
  for (const CLI::Option* o : command.get_options([](const CLI::Option* o) { return !o->nonpositional(); }))
    synopsis += " " + ArgumentName(*o);
  for (const CLI::Option* o : ListedOptions(command)) {
    synopsis += " [--" + o->get_lnames().front();
    if (TakesValue(*o)) synopsis += " " + ValueName(*o);
    synopsis += "]";
  }
  return synopsis;
}

std::string HelpLayout::Section(const CLI::App& app, const HelpSection& section) const {
  std::string list;
  switch (section.lists) {
    case HelpSection::Lists::Options:
      for (const CLI::Option* o : ListedOptions(app)) {
        if (o->get_group() == section.group) list += Item(OptionName(*o), o->get_description(), section.column);
      }
      break;
    case HelpSection::Lists::Commands:
      for (const CLI::App* c : app.get_subcommands({}))
        list += Item(CommandSynopsis(*c), c->get_description(), section.column);
      break;
    case HelpSection::Lists::CommandOptions: {
      std::vector<std::string> shown;
      for (const CLI::App* c : app.get_subcommands({})) {
        for (const CLI::Option* o : ListedOptions(*c)) {
          const std::string name = OptionName(*o);
          if (o->get_group() != section.group || std::count(shown.begin(), shown.end(), name) != 0) continue;
          shown.push_back(name);
          list += Item(name, o->get_description(), section.column);
        }
      }
      break;
    }
  }
  if (list.empty()) return "";
  return section.heading.empty() ? list : section.heading + "\n" + list;
}

std::string HelpLayout::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  // One help tells every command: "COMMAND --help" prints the program's.
  while (app->get_parent() != nullptr) app = app->get_parent();
  // Groups no section names get sections of their own, in the order they first appear.
  std::vector<HelpSection> sections = sections_;
  for (const CLI::Option* o : ListedOptions(*app)) {
    if (!Listed(sections, HelpSection::Lists::Options, o->get_group()))
      sections.push_back({HelpSection::Lists::Options, o->get_group(), o->get_group() + ":", 20});
  }
  for (const CLI::App* c : app->get_subcommands({})) {
    for (const CLI::Option* o : ListedOptions(*c)) {
      if (!Listed(sections, HelpSection::Lists::CommandOptions, o->get_group()))
        sections.push_back({HelpSection::Lists::CommandOptions, o->get_group(), o->get_group() + ":", 20});
    }
  }
  std::string help = head_;
  bool first = true;
  for (const HelpSection& section : sections) {
    const std::string text = Section(*app, section);
    if (text.empty()) continue;
    if (!first) help += separator_;
    help += text;
    first = false;
  }
  if (!foot_.empty()) help += (first ? "" : separator_) + foot_;
  return help;
}

}  // namespace torvel
