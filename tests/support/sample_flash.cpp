/*
 * Builds the two sample images once, the old one as build 1 and the new one as build 2, both with
 * kSampleMainSlot as the main slot. It then works out the flash contents that each kind of
 * download must leave behind.
 */
#include "support/sample_flash.h"

#include <algorithm>
#include <cstddef>

#include "sim/image_builder.h"

namespace torvel::test {

const std::vector<uint8_t>& OldSampleImage() {
  static const std::vector<uint8_t> image = sim::SampleImage(kSampleMainSlot, 1);
  return image;
}

const std::vector<uint8_t>& NewSampleImage() {
  static const std::vector<uint8_t> image = sim::SampleImage(kSampleMainSlot, 2);
  return image;
}

std::vector<uint8_t> SampleFlashAfter(SampleDownload download, const ChunkSelection& chosen) {
  switch (download) {
    case SampleDownload::WholeImage:
      return NewSampleImage();
    case SampleDownload::WholeImageWithoutBoot: {
      std::vector<uint8_t> expected = NewSampleImage();
      // The first kSampleBootSlot (0x10000) bytes come from the old image, because the receiver
      // keeps its own boot loader.
      std::copy_n(OldSampleImage().begin(), kSampleBootSlot, expected.begin());
      return expected;
    }
    case SampleDownload::ChosenChunk:
      break;
  }
  std::vector<uint8_t> expected = OldSampleImage();
  // A selection reaching past the image (a fault of the road under test) copies only what lies inside it.
  const std::size_t begin = std::min<std::size_t>(chosen.fileOffset, expected.size());
  // For an image of 0x14000 bytes, a selection of 0x3000 bytes at 0x13000 copies only 0x1000
  // bytes. An offset past the end gives begin equal to the size and a count of 0.
  const std::size_t count = std::min<std::size_t>(chosen.byteCount, expected.size() - begin);
  std::copy_n(NewSampleImage().begin() + static_cast<std::ptrdiff_t>(begin), count,
              expected.begin() + static_cast<std::ptrdiff_t>(begin));
  return expected;
}

}  // namespace torvel::test
