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

namespace torvel {

namespace {

constexpr char kTmpSuffix[] = ".tmp";
constexpr char kCompressedSuffix[] = ".7z";

bool Fail(Frontend& ui, const char* text, Icon icon = Icon::Error) {
  ui.ShowMessage(ErrorBox(text, icon));
  return false;
}

// Writes data to path whole. A full disk shows only at the close: a file cut short would burn a truncated
// image, so such a file is removed.
bool WriteTemporary(Frontend& ui, const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(ui, "Can create temporary file!");
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) {
    std::remove(path.c_str());
    return Fail(ui, "Write temporary file error!");
  }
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
    encoderInput = imagePath + kTmpSuffix;
    if (!WriteTemporary(ui, encoderInput, out.data)) return false;
    out.temporaries.push_back(encoderInput);
  }

  out.uncompressed = static_cast<uint32_t>(out.data.size());
  if (!zip) return true;
  out.zipped = true;
  const std::string compressed = encoderInput + kCompressedSuffix;
  if (!CompressImage(ui, encoderInput, compressed)) return false;
  out.temporaries.push_back(compressed);
  out.plain = std::move(out.data);
  return ReadWholeFile(ui, compressed, out.data);
}

void RemoveTemporaries(const PreparedImage& image) {
  for (const std::string& path : image.temporaries) std::remove(path.c_str());
}

}  // namespace torvel
