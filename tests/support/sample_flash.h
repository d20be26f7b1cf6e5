#pragma once
// The receiver that the fault matrix and the soak update again and again: its flash holds the sample image's
// first build, and the file sent holds its second. What the flash must hold after each kind of download
// reported done is worked out here once for both.
#include <cstdint>
#include <vector>

#include "image/chunk_selection.h"

namespace torvel::test {

inline constexpr uint32_t kSampleMainSlot = 0x8000;   // bytes, the MAINCODE chunk's slot
inline constexpr uint32_t kSampleBootSlot = 0x10000;  // bytes, the boot loader's slot

const std::vector<uint8_t>& OldSampleImage();  // in the receiver's flash before a download
const std::vector<uint8_t>& NewSampleImage();  // the file the download sends

enum class SampleDownload {
  WholeImage,             // the new image from its first byte
  WholeImageWithoutBoot,  // compressed: the boot loader left out, the receiver's own stays
  ChosenChunk,            // only the chosen chunk's bytes of the new image
};

// The first OldSampleImage().size() bytes of the flash after such a download was reported done.
std::vector<uint8_t> SampleFlashAfter(SampleDownload download, const ChunkSelection& chosen = {});

}  // namespace torvel::test
