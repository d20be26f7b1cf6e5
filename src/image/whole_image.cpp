#include "image/whole_image.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "image/compress.h"
#include "image/file_length.h"
#include "image/fresh_file.h"

namespace torvel {

namespace {

constexpr char kTmpSuffix[] = ".tmp";
constexpr char kCompressedSuffix[] = ".7z";
constexpr char kCutCompressedSuffix[] = ".tmp.7z";

ImageFailure Fail(ImageProblem problem) { return ImageFailure{problem, {}}; }

// A new temporary near the image holding data whole; its name is added to temporaries. A file cut short
// (a full disk) would burn a truncated image, so such a file is removed.
ImageFailure WriteTemporary(const std::string& imagePath, const char* suffix, const std::vector<uint8_t>& data,
                            std::vector<std::string>& temporaries, std::string& path) {
  switch (WriteFreshFile(imagePath, suffix, data.data(), data.size(), path)) {
    case FreshFile::Written: break;
    case FreshFile::CannotCreate: return Fail(ImageProblem::CannotCreateTemporary);
    case FreshFile::CannotWrite: return Fail(ImageProblem::CannotWriteTemporary);
  }
  temporaries.push_back(path);
  return {};
}

}  // namespace

ImageFailure ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  uint64_t length = 0;
  std::ifstream file;
  if (OpenFileLength(path, length)) file.open(path, std::ios::binary);
  if (!file.is_open()) return Fail(ImageProblem::CannotOpenFile);
  // The stream length travels as a 32-bit decimal: a larger file cannot be announced, let alone held.
  bool allocated = length <= std::numeric_limits<uint32_t>::max();
  if (allocated) {
    try {
      data.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    } catch (const std::length_error&) {
      allocated = false;
    }
  }
  if (!allocated) return Fail(ImageProblem::NotEnoughMemory);
  // A stream that fails to read throws from inside the library whatever its exception mask says.
  bool read = false;
  try {
    const auto n = static_cast<std::streamsize>(data.size());
    read = static_cast<bool>(file.read(reinterpret_cast<char*>(data.data()), n));
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) return Fail(ImageProblem::ReadFileError);
  return {};
}

ImageFailure PrepareWholeImage(const std::string& imagePath, bool cutBootSlot, uint32_t bootSlot, bool zip,
                               PreparedImage& out) {
  out = PreparedImage{};
  if (ImageFailure read = ReadWholeFile(imagePath, out.data); read.Failed()) return read;

  std::string encoderInput = imagePath;
  if (cutBootSlot) {
    // An image shorter than the boot-loader slot has nothing left to send.
    if (out.data.size() < bootSlot) return Fail(ImageProblem::NotEnoughMemory);
    out.data.erase(out.data.begin(), out.data.begin() + bootSlot);
    if (ImageFailure cut = WriteTemporary(imagePath, kTmpSuffix, out.data, out.temporaries, encoderInput);
        cut.Failed())
      return cut;
  }

  out.uncompressed = static_cast<uint32_t>(out.data.size());
  if (!zip) return {};
  out.zipped = true;
  // The encoder's output goes to a new empty file of this run's, never to a name the user may hold.
  std::string compressed;
  if (ImageFailure made = WriteTemporary(imagePath, cutBootSlot ? kCutCompressedSuffix : kCompressedSuffix, {},
                                         out.temporaries, compressed);
      made.Failed())
    return made;
  if (ImageFailure packed = CompressImage(encoderInput, compressed); packed.Failed()) return packed;
  out.plain = std::move(out.data);
  return ReadWholeFile(compressed, out.data);
}

void RemoveTemporaries(const PreparedImage& image) {
  for (const std::string& path : image.temporaries) std::remove(path.c_str());
}

}  // namespace torvel
