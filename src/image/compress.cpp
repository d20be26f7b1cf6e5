#include "image/compress.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include "image/encoder_process.h"
#include "image/file_length.h"

namespace torvel {

namespace {

void Error(Frontend& ui, const std::string& text, Icon icon = Icon::Error) {
  ui.ShowMessage(WizardBox(text, "Error", icon));
}

bool Exists(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return static_cast<bool>(file);
}

// Removes path; true when it is gone afterwards (also when it was never there).
bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0 || !Exists(path); }

}  // namespace

uint32_t GetFileLength(const std::string& path) {
  uint64_t length = 0;
  if (!OpenFileLength(path, length)) return 0;
  // No image of 4 GiB or more can be streamed: the raw transfer counts its bytes in 32 bits.
  if (length > std::numeric_limits<uint32_t>::max()) return 0;
  return static_cast<uint32_t>(length);
}

bool StripBootChunk(Frontend& ui, const std::string& in, uint32_t bootSlot, std::string& tmp) {
  uint64_t length = 0;
  std::ifstream image;
  if (OpenFileLength(in, length)) image.open(in, std::ios::binary);
  if (!image.is_open()) {
    Error(ui, "Can not open file!");
    return false;
  }
  // An image shorter than the boot-loader slot has nothing left to send.
  const uint64_t count = length >= bootSlot ? length - bootSlot : std::numeric_limits<uint64_t>::max();
  std::unique_ptr<char[]> buffer;
  if (count <= std::numeric_limits<size_t>::max() / 2) buffer.reset(new (std::nothrow) char[count + 1]);
  if (!buffer) {
    Error(ui, "Can not read file, not enough memory!", Icon::None);
    return false;
  }
  std::memset(buffer.get(), 0, count);
  image.seekg(static_cast<std::streamoff>(bootSlot));
  if (!image.read(buffer.get(), static_cast<std::streamsize>(count))) {
    Error(ui, "Read file error!");
    return false;
  }
  image.close();

  tmp = in + ".tmp";
  std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
  if (!out) {
    Error(ui, "Can create temporary file!");
    return false;
  }
  out.write(buffer.get(), static_cast<std::streamsize>(count));
  out.close();
  // A full disk shows only here: a .tmp cut short would burn a truncated image.
  if (!out) {
    std::remove(tmp.c_str());
    Error(ui, "Write temporary file error!");
    return false;
  }
  return true;
}

std::string EncoderPath() {
  const std::string dir = GetProgramDirectory();
  return dir.empty() ? std::string() : dir + kEncoderFileName;
}

bool CompressImage(Frontend& ui, const std::string& in, const std::string& out) {
  return CompressImageWith(ui, EncoderPath(), in, out);
}

bool CompressImageWith(Frontend& ui, const std::string& encoder, const std::string& in, const std::string& out) {
  // An output left by an earlier run must never pass for this run's: whatever stands at out afterwards is
  // sent and burnt.
  if (!RemoveFile(out)) {
    Error(ui, "Compress image failed!");
    return false;
  }
  if (encoder.empty()) {  // the program's folder cannot be had: there is no encoder beside it
    Error(ui, std::generic_category().message(ENOENT), Icon::Information);
    return false;
  }
  // e: encode; -lc0 -lp2: literal context bits 0, literal position bits 2, as the boot loader's decoder wants.
  switch (RunEncoder(ui, encoder, {"e", in, out, "-lc0", "-lp2"})) {
    case EncoderRun::kNotStarted:
      return false;
    case EncoderRun::kFailed:
      break;
    case EncoderRun::kEnded:
      if (Exists(out)) return true;
      break;
  }
  RemoveFile(out);  // whatever a failed encoder left is not a whole image
  Error(ui, "Compress image failed!");
  return false;
}

}  // namespace torvel
