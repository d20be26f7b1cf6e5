#include "cli/usage.h"

#include <CLI/CLI.hpp>
#include <memory>

#include "help/help_layout.h"

namespace torvel::cli {

const char kGlobalOptionsGroup[] = "Options (before or after COMMAND)";
const char kUpdateChecksGroup[] = "Update checks (flash, flash-chunks)";
const char kChunkToolsGroup[] = "Chunk tools (unpack, pack, diff)";

void SetHelpLayout(CLI::App& app) {
  using Lists = HelpSection::Lists;
  app.formatter(std::make_shared<HelpLayout>(
      "torvel-cli [OPTIONS] COMMAND [ARGS]\n\n",
      std::vector<HelpSection>{
          {Lists::Options, kGlobalOptionsGroup, std::string(kGlobalOptionsGroup) + ":", 20},
          {Lists::Commands, "", "Commands:", 33},
          {Lists::CommandOptions, kUpdateChecksGroup, std::string(kUpdateChecksGroup) + ":", 20},
          {Lists::CommandOptions, kChunkToolsGroup, std::string(kChunkToolsGroup) + ":", 20},
      },
      "\n"));
}

}  // namespace torvel::cli
