#pragma once
// Walking a chained image file and matching its chunks to the receiver's.
//
// Chain: the first header at byte 0, the next at the present one + its offset, the last with offset 0. Every
// header must keep the consistency rules (chunk_header.h) and, unless its crc is "NCRC", its covered bytes
// must lie inside the file and match its crc. A file that ends without a header of offset 0 is not sound.
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_header.h"
#include "image/chunk_selection.h"

namespace torvel {

struct WalkedChunk {
  uint32_t position = 0;  // of its header in the file
  ChunkHeader header;
  bool crcChecked = false;  // false for "NCRC"
};

struct WalkResult {
  bool sound = false;
  std::vector<WalkedChunk> chunks;  // every header that passed, in file order
  uint32_t problemAt = 0;           // where the walk stopped when not sound
  std::string problem;              // why, in plain words, when not sound
};

// Walks and verifies the whole file.
WalkResult WalkImage(const std::string& path);

// True only when the whole chain is sound and a chunk with id is in it (a later one overrides an earlier).
// byteCount is the chunk's slot, or length + 16 for 0x04FB0100. bootVersion (16 bytes, preset by the caller)
// receives the version bytes of every 0xE3000010 chunk met. The out-arguments may be written even when the
// result is false.
bool FindChunkInImage(const std::string& path, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion);

// A payload file that does not fit beside the 128-byte header in its chunk's slot: refused when it is chosen,
// and again by the transfer.
constexpr char kFileTooLargeForChunk[] = "File is too large for this chunk.";

// What becomes of a file chosen for a receiver chunk. A file larger than the chunk's slot + 128 is an image
// file: the chunk is taken from it and the boot-loader versions (first 8 bytes) must match ("Slave: %s,
// Local: %s" is shown on every match attempt). Any other file is a payload file and must fit beside the
// 128-byte header in the slot.
struct ChunkFileDecision {
  enum class Kind { Payload, Image, Refused };
  Kind kind = Kind::Refused;
  ChunkSelection row;             // the row with the file (all four fields); the row as it was when refused
  std::vector<Message> messages;  // for the front end to show, in order
  bool Accepted() const { return kind != Kind::Refused; }
};

ChunkFileDecision DecideChunkFile(const std::string& path, const ChunkHeader& receiverChunk,
                                  const HeaderText& firstChunkVersion, const ChunkSelection& row);

// "Cancel Select": the row loses its file; headerInFile is kept.
void ClearChunkFile(ChunkSelection& row);

}  // namespace torvel
