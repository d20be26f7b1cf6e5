#pragma once
// torvel-cli as a function: parses argv, runs the chosen command, returns the exit status (command.h).

namespace torvel::cli {

int RunCli(int argc, const char* const* argv);

}  // namespace torvel::cli
