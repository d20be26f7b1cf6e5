#pragma once
// Walking a chained image and matching its chunks to the receiver's.
//
// Chain: the first header at byte 0, the next at the present one + its offset, the last with offset 0. Every
// header must keep the consistency rules (chunk_header.h) and, unless its crc is "NCRC", its covered bytes
// must lie inside the image and match its crc. An image that ends without a header of offset 0 is not sound.
//
// The walk reads its bytes from an ImageSource and says why it stopped as a value; the words for the user are
// made above this layer. Each function taking a path is a thin wrapper that walks a FileSource.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/chunk_header.h"
#include "image/image_source.h"

namespace torvel {

struct WalkedChunk {
  uint32_t position = 0;  // of its header in the image
  ChunkHeader header;
  bool crcChecked = false;  // false for "NCRC"
};

// Why a walk stopped short of a sound chain.
enum class WalkProblem {
  None,                // the chain is sound
  NotAFile,            // a folder, a FIFO or a device
  CannotOpen,
  LargerThan4GiB,
  CannotRead,          // an I/O error while reading
  Empty,               // not a single byte
  ShorterThanHeader,   // not even the first header fits
  NoLastChunk,         // the image ends where the next header should begin
  HeaderPastEnd,       // the next header begins inside the image but reaches past its end
  HeaderUnreadable,
  IdComplement,        // the id's first two bytes do not add up to 0xFF
  OffsetTooLarge,      // offset > 2 MiB
  LengthNotInSlot,     // the covered bytes reach past the slot
  CoveredPastEnd,      // the covered bytes reach past the end of the image
  CoveredUnreadable,
  ChecksumMismatch,
};

struct WalkResult {
  bool sound = false;
  std::vector<WalkedChunk> chunks;  // every header that passed, in image order
  uint32_t problemAt = 0;           // where the walk stopped when not sound
  WalkProblem problem = WalkProblem::None;
  ChunkHeader badHeader;            // the header that broke a rule (IdComplement .. ChecksumMismatch)
  uint32_t checksum = 0;            // ChecksumMismatch: the checksum of the covered bytes as they are
};

// Walks and verifies the whole image.
WalkResult WalkImage(ImageSource& image);
WalkResult WalkImage(const uint8_t* data, size_t size);
WalkResult WalkImage(const std::string& path);
// A file the caller goes on reading after the walk: one that cannot be opened or read is not sound.
WalkResult WalkImage(FileSource& file);

// True only when the whole chain is sound and a chunk with id is in it (a later one overrides an earlier).
// byteCount is the chunk's slot, or length + 16 for 0x04FB0100. bootVersion (16 bytes, preset by the caller)
// receives the version bytes of every 0xE3000010 chunk met. The out-arguments may be written even when the
// result is false.
bool FindChunkInImage(ImageSource& image, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion);
bool FindChunkInImage(const std::string& path, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion);

// True when the image's first 128 bytes are a chunk header with a checksum (not "NCRC") whose covered bytes lie
// inside the image and match it; header receives it. A payload file that does is the beginning of an image.
bool BeginsWithChunk(ImageSource& image, ChunkHeader& header);

}  // namespace torvel
