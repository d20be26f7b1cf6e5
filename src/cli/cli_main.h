#pragma once
// torvel-cli as a function: parses argv, runs the chosen command, returns the exit status (command.h). After
// an interrupt (interrupt.h) it does not return: the program ends as the signal would have ended it.

namespace torvel::cli {

int RunCli(int argc, const char* const* argv);

}  // namespace torvel::cli
