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

void Error(Frontend& ui, const std::string& text, Icon icon = Icon::Error) { ui.ShowMessage(ErrorBox(text, icon)); }

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

}  // namespace

std::string EncoderPath() {
  const std::string dir = GetProgramDirectory();
  return dir.empty() ? std::string() : dir + kEncoderFileName;
}

bool CompressImage(Frontend& ui, const std::string& in, const std::string& out) {
  return CompressImageWith(ui, EncoderPath(), in, out);
}

bool CompressImageWith(Frontend& ui, const std::string& encoder, const std::string& in, const std::string& out) {
  if (encoder.empty()) {  // the program's folder cannot be had: there is no encoder beside it
    RemoveFile(out);
    Error(ui, std::generic_category().message(ENOENT), Icon::Information);
    return false;
  }
  // e: encode; -lc0 -lp2: literal context bits 0, literal position bits 2, as the boot loader's decoder wants.
  switch (RunEncoder(ui, encoder, {"e", in, out, "-lc0", "-lp2"})) {
    case EncoderRun::NotStarted:
      RemoveFile(out);
      return false;
    case EncoderRun::Failed:
      break;
    case EncoderRun::Ended:
      // An encoder's output always holds at least its header: an empty out was never written.
      if (uint64_t length = 0; OpenFileLength(out, length) && length > 0) return true;
      break;
  }
  RemoveFile(out);  // whatever a failed encoder left is not a whole image
  Error(ui, "Compress image failed!");
  return false;
}

}  // namespace torvel
