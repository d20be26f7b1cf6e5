#pragma once
// The backup's target file. An existing target is never cut short before a complete image is in hand: the
// image goes to a temporary file beside it, reaches the disk, and only then takes the target's name.
//
// The target is the file a symbolic link points to, when the user named a link: that file receives the copy
// and the link stays a link. The temporary file has a name no file had (it is created exclusively), so no file
// of the user's is ever touched but the target, and it never outlives the call that made it.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "frontend/frontend.h"

namespace torvel {

// The temporary file's name: "torvel-k3J9xQ.part" in the folder of "copy.bin". A short name of its own, not
// the target's name lengthened, so that it fits wherever the target's name does (a name of 255 bytes too).
constexpr char kTemporaryPrefix[] = "torvel-";
constexpr char kPartialSuffix[] = ".part";
constexpr int kTemporaryNameTries = 100;  // random names tried for the temporary before giving up

// Names for the temporary beside a target: the target's folder + "torvel-" + six random letters + ".part",
// each to be created exclusively. letters: the file system's alphabet (one case only where names are not
// case-sensitive).
class TemporaryNames {
 public:
  TemporaryNames(std::string target, std::string letters);
  std::string Next();

 private:
  std::string target_;
  std::string letters_;
  std::mt19937 pick_;
};

// True when path can receive a copy: an existing regular file that can be opened for writing (it is left
// exactly as it was), or a new name in a folder that takes new files (nothing is left behind by the check).
// Folders, FIFOs and devices are refused.
bool TargetWritable(const std::string& path);

enum class ReplaceResult {
  Done,         // path (or the file its link points to) holds exactly the n bytes
  CannotOpen,   // the temporary file could not be created; path untouched
  CannotWrite,  // a write, the flush to disk or the rename failed; path untouched, no temporary file left
};

// Writes n bytes to a new temporary file beside the target, flushes them to disk and renames the file over
// the target. An existing target keeps its permission bits.
ReplaceResult ReplaceFileWith(const std::string& path, const uint8_t* data, size_t n);

// The backup's warning box when a target cannot be written: "Can not open file!" for a file that cannot be
// opened or created (CannotOpen, and a target that TargetWritable refuses), else "Can not write file!".
Message TargetFailedBox(ReplaceResult result);

}  // namespace torvel
