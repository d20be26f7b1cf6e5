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

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

}  // namespace

std::string EncoderPath() {
  const std::string dir = GetProgramDirectory();
  return dir.empty() ? std::string() : dir + kEncoderFileName;
}

ImageFailure CompressImage(const std::string& in, const std::string& out) {
  return CompressImageWith(EncoderPath(), in, out);
}

ImageFailure CompressImageWith(const std::string& encoder, const std::string& in, const std::string& out) {
  if (encoder.empty()) {  // the program's folder cannot be had: there is no encoder beside it
    RemoveFile(out);
    return ImageFailure{ImageProblem::EncoderNotStarted, std::generic_category().message(ENOENT)};
  }
  // e: encode; -lc0 -lp2: literal context bits 0, literal position bits 2, as the boot loader's decoder wants.
  std::string whyNotStarted;
  switch (RunEncoder(encoder, {"e", in, out, "-lc0", "-lp2"}, whyNotStarted)) {
    case EncoderRun::NotStarted:
      RemoveFile(out);
      return ImageFailure{ImageProblem::EncoderNotStarted, whyNotStarted};
    case EncoderRun::Failed:
      break;
    case EncoderRun::Ended:
      // An encoder's output always holds at least its header: an empty out was never written.
      if (uint64_t length = 0; OpenFileLength(out, length) && length > 0) return {};
      break;
  }
  RemoveFile(out);  // whatever a failed encoder left is not a whole image
  return ImageFailure{ImageProblem::CompressFailed, {}};
}

}  // namespace torvel
