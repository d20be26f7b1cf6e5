/*
 * Caches whole-image preparations by path, cut, slot and compression under one mutex, so each
 * preparation runs once and a failure is stored as null. The temporaries of every preparation,
 * failed ones included, are recorded and removed by the destructor unless KeepTemporaries was
 * called.
 */
#include "image/prepared_images.h"

namespace torvel {

PreparedImages::~PreparedImages() {
  if (keep_) return;
  for (const auto& entry : temporaries_) {
    PreparedImage files;
    files.temporaries = entry.second;
    RemoveTemporaries(files);
  }
}

std::shared_ptr<const PreparedImage> PreparedImages::Get(const std::string& imagePath, bool cutBootSlot,
                                                         uint32_t bootSlot, bool zip, ImageFailure& failure) {
  // Held while preparing: the others asking for the same image wait rather than write its temporaries too.
  std::lock_guard<std::mutex> lock(mutex_);
  // The slot is set to 0 when nothing is cut, so calls that differ only in an unused slot share
  // one preparation.
  const Key key{imagePath, cutBootSlot, cutBootSlot ? bootSlot : 0, zip};
  const auto found = prepared_.find(key);
  if (found != prepared_.end()) return found->second;
  auto image = std::make_shared<PreparedImage>();
  failure = PrepareWholeImage(imagePath, cutBootSlot, bootSlot, zip, *image);
  // Recorded before the failure check, because a failed preparation may already have written
  // temporaries.
  temporaries_[key] = image->temporaries;
  std::shared_ptr<const PreparedImage> result = failure.Failed() ? nullptr : std::move(image);
  prepared_[key] = result;
  return result;
}

void PreparedImages::KeepTemporaries() {
  std::lock_guard<std::mutex> lock(mutex_);
  keep_ = true;
}

}  // namespace torvel
