#pragma once
// The backup's target file. An existing target is never cut short before a complete image is in hand: the
// image goes to a temporary file beside it, reaches the disk, and only then takes the target's name.
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvel {

// Suffix of the temporary file, beside the target in the same folder so that the rename cannot cross
// file systems.
constexpr char kPartialSuffix[] = ".part";

// True when path can be written: an existing file is opened for appending and left exactly as it was; a
// missing one is created empty.
bool TargetWritable(const std::string& path);

enum class ReplaceResult {
  Done,         // path holds exactly the n bytes
  CannotOpen,   // the temporary file could not be created; path untouched
  CannotWrite,  // a write, the flush to disk or the rename failed; path untouched, no temporary file left
};

// Writes n bytes to path + ".part", flushes them to disk and renames the file over path. An existing target
// keeps its permission bits.
ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n);

}  // namespace torvel
