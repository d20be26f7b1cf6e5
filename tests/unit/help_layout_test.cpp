// --help laid out from the CLI11 definitions: every option and command appears, each description once, in
// the program's columns.
#include "help/help_layout.h"

#include <gtest/gtest.h>

namespace torvel {
namespace {

// Installs a HelpLayout with a usage head, three sections and a separator. Each section names the
// list it shows, the option group it takes, its title and the column where descriptions begin.
std::string HelpOf(CLI::App& app) {
  app.formatter(std::make_shared<HelpLayout>(
      "prog [OPTIONS] COMMAND\n\n",
      std::vector<HelpSection>{{HelpSection::Lists::Options, "Options", "Options:", 12},
                               {HelpSection::Lists::Commands, "", "Commands:", 16},
                               {HelpSection::Lists::CommandOptions, "Checks", "Checks:", 12}},
      "\n"));
  return app.help();
}

TEST(HelpLayout, ListsEveryOptionAndCommandInItsSection) {
  CLI::App app("prog", "prog");
  std::string port;
  std::string image;
  std::vector<std::string> pairs;
  bool verify = false;
  bool force = false;
  // The embedded newline checks that each description line is indented to the section's column.
  app.add_option("--port", port, "the device,\nwhere the receiver is")->type_name("DEVICE");
  app.add_flag("--a-very-long-flag", force, "long");
  CLI::App* flash = app.add_subcommand("flash", "whole image");
  flash->add_option("IMAGE", image)->required();
  flash->add_flag("--verify", verify, "read it back")->group("Checks");
  CLI::App* chunks = app.add_subcommand("chunks", "chosen chunks");
  chunks->add_option("PAIRS", pairs)->type_name("ID=FILE");
  chunks->add_flag("--verify", verify, "read it back")->group("Checks");
  // --force sits in the default group, which no section names, and is expected in a trailing
  // Options list rather than left out.
  chunks->add_flag("--force", force, "in a group no section names");

  // Names longer than the column put the description on the next line: "  --port DEVICE" is 15
  // characters against 12. "  --verify" has 10, so its description follows on the same line at
  // column 12.
  EXPECT_EQ(HelpOf(app),
            "prog [OPTIONS] COMMAND\n"
            "\n"
            "Options:\n"
            "  -h, --help\n"
            "            Print this help message and exit\n"
            "  --port DEVICE\n"
            "            the device,\n"
            "            where the receiver is\n"
            "  --a-very-long-flag\n"
            "            long\n"
            "\n"
            "Commands:\n"
            "  flash IMAGE [--verify]\n"
            "                whole image\n"
            "  chunks ID=FILE ... [--verify] [--force]\n"
            "                chosen chunks\n"
            "\n"
            "Checks:\n"
            "  --verify  read it back\n"
            "\n"
            "Options:\n"
            "  --force           in a group no section names\n");
}

// The foot stands after the last list, parted from it as the sections are from each other.
TEST(HelpLayout, TheFootFollowsTheLists) {
  CLI::App app("prog", "prog");
  std::string port;
  app.add_option("--port", port, "the device")->type_name("DEVICE");
  // Calling set_help_flag with no name removes CLI11's help flag, so only --port is listed.
  app.set_help_flag();
  // The fourth argument is the foot. It follows the last list after the same separator, and "
  // --port DEVICE" (15 characters) fits before column 16, so the description stays on its line.
  app.formatter(std::make_shared<HelpLayout>(
      "prog [OPTIONS]\n\n", std::vector<HelpSection>{{HelpSection::Lists::Options, "Options", "Options:", 16}}, "\n",
      "Exit status:\n  0  success\n"));
  EXPECT_EQ(app.help(), "prog [OPTIONS]\n\nOptions:\n  --port DEVICE the device\n\nExit status:\n  0  success\n");
}

}  // namespace
}  // namespace torvel
