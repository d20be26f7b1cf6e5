#pragma once
// What a whole-image update sends: the image read once, its boot-loader slot cut off when the boot loader is
// to stay, and compressed when the receiver asks for it. The encoder works on files, so the cut image and the
// compressed one stand beside the image (or, when its folder takes no new file, in the system's temporary
// folder) while the update runs, each under a new name of its own, created exclusively:
//   IMAGE.k3j9xq.tmp              the image without its first bootSlot bytes
//   IMAGE.k3j9xq.7z / .tmp.7z     the encoder's output, from IMAGE or from the cut image
// A file the user keeps under any such name (IMAGE.tmp, IMAGE.7z) is never opened. A good update removes the
// temporaries; a failed one leaves them to look at.
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_failure.h"

namespace torvel {

struct PreparedImage {
  std::vector<uint8_t> data;       // the bytes that go on the line
  bool zipped = false;
  uint32_t uncompressed = 0;       // the length before compression: what the receiver burns
  std::vector<std::string> temporaries;
  std::vector<uint8_t> plain;      // when zipped: the bytes before compression

  // What the receiver writes into its flash.
  const std::vector<uint8_t>& Burnt() const { return zipped ? plain : data; }
};

// Texts of the file problems met while preparing data to send; wizard boxes with the caption "Error". The
// chunk transfer reads its files itself and shows them too.
constexpr char kCanNotOpenFile[] = "Can not open file!";                          // error icon
constexpr char kNotEnoughMemory[] = "Can not read file, not enough memory!";      // no icon
constexpr char kReadFileError[] = "Read file error!";                             // error icon

// The whole of a file (at most 4 GiB - 1: a stream's length travels in 32 bits), or why not.
ImageFailure ReadWholeFile(const std::string& path, std::vector<uint8_t>& data);

// cutBootSlot: leave the first bootSlot bytes out. Stops at the first failure; temporaries made so far are
// listed in out either way.
ImageFailure PrepareWholeImage(const std::string& imagePath, bool cutBootSlot, uint32_t bootSlot, bool zip,
                               PreparedImage& out);

void RemoveTemporaries(const PreparedImage& image);

}  // namespace torvel
