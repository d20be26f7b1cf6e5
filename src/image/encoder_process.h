#pragma once
// The platform half of running the LZMA encoder: where the program stands and how it is started. The rest of
// the compression (old output removed first, output checked afterwards) is the same on every platform.
#include <string>
#include <vector>

namespace torvel {

// "lzma" beside the programs here, "lzma.exe" on Windows.
extern const char* const kEncoderFileName;

enum class EncoderRun {
  NotStarted,  // the system's reason is in whyNotStarted
  Failed,      // it ran but ended with a non-zero status or was killed
  Ended,       // it ran and ended with status 0
};

// Starts program with args (the program's own name not included), its window hidden and its output
// discarded, and waits without a time limit until it has ended. whyNotStarted receives the system's words
// when it could not be started.
EncoderRun RunEncoder(const std::string& program, const std::vector<std::string>& args, std::string& whyNotStarted);

}  // namespace torvel
