#pragma once
// Compressing a whole image with the LZMA encoder that stands beside the program ("lzma", "lzma.exe" on
// Windows), started as: e "IN" "OUT" -lc0 -lp2.
#include <cstdint>
#include <string>

#include "image/image_failure.h"

namespace torvel {

// The running program's folder, ending in the path separator; empty when it cannot be had.
std::string GetProgramDirectory();

// Runs the encoder on in, writing out, and waits for it. out is a new empty file made for this run
// (WriteFreshFile), so that no name the user may hold is written and no earlier output can pass for this
// one's. No failure only when the encoder ran, ended well and wrote into out; else out is removed.
ImageFailure CompressImage(const std::string& in, const std::string& out);

// The same with the encoder program named, for tests (a missing or failing encoder).
ImageFailure CompressImageWith(const std::string& encoder, const std::string& in, const std::string& out);

// GetProgramDirectory() + "lzma" ("lzma.exe" on Windows); empty when the folder cannot be had.
std::string EncoderPath();

}  // namespace torvel
