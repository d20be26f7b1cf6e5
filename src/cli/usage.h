#pragma once
// The text `torvel-cli --help` prints. README.md carries the same block (a test compares them).

namespace torvel::cli {

extern const char kUsage[];

}  // namespace torvel::cli
