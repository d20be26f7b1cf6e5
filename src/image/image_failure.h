#pragma once
// What can go wrong while an image's bytes are read or prepared for sending. The layer says only what
// happened; the words and the box are made above it (workflow/image_texts.h), as for the walk's problems.
#include <string>

namespace torvel {

enum class ImageProblem {
  None,
  CannotOpenFile,         // the file is missing, not a regular file, or cannot be opened
  NotEnoughMemory,        // too large to hold, or shorter than the boot-loader slot to be cut off
  ReadFileError,          // opened, but its bytes could not all be read
  CannotCreateTemporary,  // no new temporary could be made beside the image nor in the temporary folder
  CannotWriteTemporary,   // the temporary could not be written whole (a full disk)
  EncoderNotStarted,      // the encoder is missing or cannot be run; ImageFailure::systemText says why
  CompressFailed,         // the encoder ran but failed, or wrote nothing
};

struct ImageFailure {
  ImageProblem problem = ImageProblem::None;
  std::string systemText;  // EncoderNotStarted: the system's own words for the reason

  bool Failed() const { return problem != ImageProblem::None; }
};

}  // namespace torvel
