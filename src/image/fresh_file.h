#pragma once
// New files for a whole image's temporaries. Each gets a name no file had, created exclusively: never an
// existing file of the user's and never through a symbolic link, so nothing is opened but what this run made.
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvel {

enum class FreshFile {
  Written,      // path names the new file, which holds the bytes
  CannotCreate, // no folder took a new file
  CannotWrite,  // created, but the bytes did not all reach it (a full disk); it has been removed again
};

// A new file named near + "." + six random letters + suffix ("main.bin.k3j9xq.tmp") beside near, or, when
// that folder does not take a new file (read-only media), one named after near's file name in the system's
// temporary folder. It receives n bytes from data.
FreshFile WriteFreshFile(const std::string& near, const std::string& suffix, const uint8_t* data, size_t n,
                         std::string& path);

// The platform's half: creates path exclusively and writes the bytes.
enum class NewFile { Written, NameTaken, CannotCreate, CannotWrite };
NewFile WriteNewFile(const std::string& path, const uint8_t* data, size_t n);

}  // namespace torvel
