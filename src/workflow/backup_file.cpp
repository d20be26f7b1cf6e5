// What the backup's target handling does the same way on every platform.
#include "workflow/backup_file.h"

#include <filesystem>
#include <utility>

namespace torvel {

// The generator is seeded once per object from std::random_device, so every Next call on it draws
// a fresh name.
TemporaryNames::TemporaryNames(std::string target, std::string letters)
    : target_(std::move(target)), letters_(std::move(letters)), pick_(std::random_device{}()) {}

std::string TemporaryNames::Next() {
  // letters_ must hold at least one letter. Each of the six letters is drawn uniformly from it, so
  // 62 letters give 62^6 possible names.
  std::uniform_int_distribution<size_t> letter(0, letters_.size() - 1);
  std::string tag;
  for (int i = 0; i < 6; ++i) tag.push_back(letters_[letter(pick_)]);
  // For the target "/data/copy.bin" this gives a name such as "/data/torvel-k3J9xQ.part".
  return (std::filesystem::path(target_).parent_path() / (kTemporaryPrefix + tag + kPartialSuffix)).string();
}

// CannotOpen gets the open text. Every other result gets the write text.
Message TargetFailedBox(ReplaceResult result) {
  return BackupBox(result == ReplaceResult::CannotOpen ? "Can not open file!" : "Can not write file!", "Warning",
                   Icon::Warning);
}

}  // namespace torvel
