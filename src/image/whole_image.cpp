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

bool Fail(Frontend& ui, const char* text, Icon icon = Icon::Error) {
  ui.ShowMessage(ErrorBox(text, icon));
  return false;
}

// A new temporary near the image holding data whole; its name is added to temporaries. A file cut short
// (a full disk) would burn a truncated image, so such a file is removed.
bool WriteTemporary(Frontend& ui, const std::string& imagePath, const char* suffix, const std::vector<uint8_t>& data,
                    std::vector<std::string>& temporaries, std::string& path) {
  switch (WriteFreshFile(imagePath, suffix, data.data(), data.size(), path)) {
    case FreshFile::Written: break;
    case FreshFile::CannotCreate: return Fail(ui, "Can create temporary file!");
    case FreshFile::CannotWrite: return Fail(ui, "Write temporary file error!");
  }
  temporaries.push_back(path);
  return true;
}

}  // namespace

bool ReadWholeFile(Frontend& ui, const std::string& path, std::vector<uint8_t>& data) {
  uint64_t length = 0;
  std::ifstream file;
  if (OpenFileLength(path, length)) file.open(path, std::ios::binary);
  if (!file.is_open()) return Fail(ui, kCanNotOpenFile);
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
  if (!allocated) return Fail(ui, kNotEnoughMemory, Icon::None);
  // A stream that fails to read throws from inside the library whatever its exception mask says.
  bool read = false;
  try {
    const auto n = static_cast<std::streamsize>(data.size());
    read = static_cast<bool>(file.read(reinterpret_cast<char*>(data.data()), n));
  } catch (const std::exception&) {
    read = false;
  }
  if (!read) return Fail(ui, kReadFileError);
  return true;
}

bool PrepareWholeImage(Frontend& ui, const std::string& imagePath, bool cutBootSlot, uint32_t bootSlot, bool zip,
                       PreparedImage& out) {
  out = PreparedImage{};
  if (!ReadWholeFile(ui, imagePath, out.data)) return false;

  std::string encoderInput = imagePath;
  if (cutBootSlot) {
    // An image shorter than the boot-loader slot has nothing left to send.
    if (out.data.size() < bootSlot) return Fail(ui, kNotEnoughMemory, Icon::None);
    out.data.erase(out.data.begin(), out.data.begin() + bootSlot);
    if (!WriteTemporary(ui, imagePath, kTmpSuffix, out.data, out.temporaries, encoderInput)) return false;
  }

  out.uncompressed = static_cast<uint32_t>(out.data.size());
  if (!zip) return true;
  out.zipped = true;
  // The encoder's output goes to a new empty file of this run's, never to a name the user may hold.
  std::string compressed;
  if (!WriteTemporary(ui, imagePath, cutBootSlot ? kCutCompressedSuffix : kCompressedSuffix, {}, out.temporaries,
                      compressed))
    return false;
  if (!CompressImage(ui, encoderInput, compressed)) return false;
  out.plain = std::move(out.data);
  return ReadWholeFile(ui, compressed, out.data);
}

void RemoveTemporaries(const PreparedImage& image) {
  for (const std::string& path : image.temporaries) std::remove(path.c_str());
}

}  // namespace torvel
