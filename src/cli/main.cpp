// torvel-cli: the connect, download and backup roads from a terminal, and offline image inspection.
#include <cstdlib>
#include <string>

#include "cli/cli_main.h"
#include "link/time_source.h"

int main(int argc, char** argv) {
  // Tests only: TORVEL_TIME_SPEEDUP=N divides every pause and reply wait by N, so that a receiver that never
  // answers fails in a moment instead of minutes. Nothing else reads it, and a user never needs it.
  if (const char* speedup = std::getenv("TORVEL_TIME_SPEEDUP")) {
    const long factor = std::strtol(speedup, nullptr, 10);
    if (factor > 1) torvel::SetTimeSpeedup(static_cast<unsigned>(factor));
  }
  return torvel::cli::RunCli(argc, argv);
}
