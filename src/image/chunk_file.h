#pragma once
// What becomes of a file chosen for a receiver chunk. A file larger than the chunk's slot + 128 is an image
// file: the chunk is taken from it and the boot-loader versions (first 8 bytes) must match; the versions are
// compared, and shown, on every match attempt. Any other file is a payload file and must fit beside the
// 128-byte header in the slot. The decision is a value; its words for the user are made above this layer.
#include <array>
#include <cstdint>
#include <string>

#include "image/chunk_header.h"
#include "image/chunk_selection.h"

namespace torvel {

// 2 MiB: the largest flash a receiver's type code reports, and so the largest chunk that can be taken.
constexpr uint32_t kLargestFlashBytes = 0x200000;

using BootVersion = std::array<uint8_t, 16>;  // raw header bytes 32..47 of a boot-loader chunk

struct ChunkFileDecision {
  enum class Kind { Payload, Image, Refused };
  enum class Refusal {
    None,
    CannotOpen,          // not a regular file that can be opened for reading
    TooLargeForChunk,    // a payload that does not fit beside the header in the slot
    ChunkNotFound,       // an image file whose chain is not sound or lacks the chunk
    LargerThanFlash,     // the chunk found is longer than kLargestFlashBytes (chunkBytes)
    BootVersionDiffers,  // the first 8 bytes of the two boot-loader versions differ
    Empty,               // taken as a payload, but there is nothing in it
    CutImage,            // taken as a payload, but it begins with a whole chunk (cutChunk): an image cut short
  };
  Kind kind = Kind::Refused;
  Refusal refusal = Refusal::None;
  ChunkSelection row;  // the row with the file (all four fields); the row as it was when refused
  std::string file;    // the file chosen
  // An image file's chunk was found: both boot-loader versions (the file's stays 0xFF without a boot-loader
  // chunk), compared whether or not they agree.
  bool versionsCompared = false;
  BootVersion receiverBoot{};
  BootVersion fileBoot{};
  uint32_t chunkBytes = 0;  // LargerThanFlash: the chunk's length in the file
  HeaderText cutChunk{};    // CutImage: the name of the chunk the file begins with
  HeaderText chunkName{};   // the receiver chunk's name

  bool Accepted() const { return kind != Kind::Refused; }
};

// force: an empty file, or one that begins like an image cut short, is taken as a payload all the same.
ChunkFileDecision DecideChunkFile(const std::string& path, const ChunkHeader& receiverChunk,
                                  const HeaderText& firstChunkVersion, const ChunkSelection& row,
                                  bool force = false);

// "Cancel Select": the row loses its file; headerInFile is kept.
void ClearChunkFile(ChunkSelection& row);

}  // namespace torvel
