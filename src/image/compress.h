#pragma once
// Compressing a whole image with the LZMA encoder that stands beside the program ("lzma", "lzma.exe" on
// Windows), started as: e "IN" "OUT" -lc0 -lp2.
#include <cstdint>
#include <string>

#include "frontend/frontend.h"

namespace torvel {

// The running program's folder, ending in the path separator; empty when it cannot be had.
std::string GetProgramDirectory();

// Runs the encoder on in, writing out, and waits for it. True only when the encoder ran, ended well and out
// exists afresh (any earlier out is removed before the encoder starts).
bool CompressImage(Frontend& ui, const std::string& in, const std::string& out);

// The same with the encoder program named, for tests (a missing or failing encoder).
bool CompressImageWith(Frontend& ui, const std::string& encoder, const std::string& in, const std::string& out);

// GetProgramDirectory() + "lzma" ("lzma.exe" on Windows); empty when the folder cannot be had.
std::string EncoderPath();

}  // namespace torvel
