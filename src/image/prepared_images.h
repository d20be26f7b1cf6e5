#pragma once
// Whole images prepared once for several receivers that take the same image the same way. The boot-loader
// cut and the compression depend only on the image, the cut and the receiver's wish for compression, so the
// first session to ask prepares (and writes the temporaries); the others wait for it and share the result.
// No temporary file is ever written by two sessions.
//
// Threads: Get may be called from any number of worker threads at once.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "image/whole_image.h"

namespace torvel {

class PreparedImages {
 public:
  PreparedImages() = default;
  // Removes the temporaries of every preparation, unless KeepTemporaries was called.
  ~PreparedImages();
  PreparedImages(const PreparedImages&) = delete;
  PreparedImages& operator=(const PreparedImages&) = delete;

  // The image prepared as PrepareWholeImage would; null when that failed. Only the first caller for a
  // preparation hears why in failure (the others find it untouched); a failed preparation is not tried again.
  std::shared_ptr<const PreparedImage> Get(const std::string& imagePath, bool cutBootSlot, uint32_t bootSlot,
                                           bool zip, ImageFailure& failure);

  // A download failed: its temporaries stay to look at, as they do after a failed update of one receiver.
  void KeepTemporaries();

 private:
  using Key = std::tuple<std::string, bool, uint32_t, bool>;
  std::mutex mutex_;
  std::map<Key, std::shared_ptr<const PreparedImage>> prepared_;  // null: the preparation failed
  std::map<Key, std::vector<std::string>> temporaries_;
  bool keep_ = false;
};

}  // namespace torvel
