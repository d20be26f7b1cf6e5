#include "image/chunk_file.h"

#include <cstring>

#include "image/file_length.h"
#include "image/image_walk.h"

namespace torvel {

namespace {

using Refusal = ChunkFileDecision::Refusal;

bool Refuse(ChunkFileDecision& decision, Refusal why) {
  decision.kind = ChunkFileDecision::Kind::Refused;
  decision.refusal = why;
  return false;
}

// Takes the receiver's chunk out of an image file into next. The boot-loader versions must agree in their
// first 8 bytes, compared raw: "V1.20" and "V1.20b" differ (a zero byte against "b").
bool TakeFromImage(const std::string& path, const ChunkHeader& receiverChunk, const HeaderText& firstChunkVersion,
                   ChunkSelection& next, ChunkFileDecision& decision) {
  BootVersion bootVersion;
  bootVersion.fill(0xFF);  // stays so, and never matches, when the image has no boot-loader chunk
  if (!FindChunkInImage(path, receiverChunk.id, next.fileOffset, next.byteCount, bootVersion.data())) {
    return Refuse(decision, Refusal::ChunkNotFound);
  }
  // The transfer holds the whole chunk in memory. A slot is at most 2 MiB (the walk sees to it), but the last
  // chunk's bytes are counted from its header's length, which nothing else bounds: no chunk can be larger
  // than the largest flash. The download bounds it by the receiver's own flash.
  if (next.byteCount > kLargestFlashBytes) {
    decision.chunkBytes = next.byteCount;
    return Refuse(decision, Refusal::LargerThanFlash);
  }
  decision.versionsCompared = true;
  std::memcpy(decision.receiverBoot.data(), firstChunkVersion.data(), decision.receiverBoot.size());
  decision.fileBoot = bootVersion;
  if (std::memcmp(decision.receiverBoot.data(), bootVersion.data(), 8) != 0) {
    return Refuse(decision, Refusal::BootVersionDiffers);
  }
  next.headerInFile = true;
  return true;
}

// A file small enough for a payload may still be something else: nothing at all, or the first part of an image
// (its first chunk whole, checksum and all), which burnt into this chunk's place would put another chunk's
// bytes there.
bool LooksLikePayload(const std::string& path, uint64_t size, ChunkFileDecision& decision) {
  if (size == 0) return Refuse(decision, Refusal::Empty);
  FileSource file(path);
  ChunkHeader first;
  if (file.State() == FileSource::Opened::Ok && BeginsWithChunk(file, first)) {
    decision.cutChunk = first.name;
    return Refuse(decision, Refusal::CutImage);
  }
  return true;
}

}  // namespace

ChunkFileDecision DecideChunkFile(const std::string& path, const ChunkHeader& receiverChunk,
                                  const HeaderText& firstChunkVersion, const ChunkSelection& row, bool force) {
  // A refused file leaves all four fields belonging to the file chosen before.
  ChunkFileDecision decision;
  decision.row = row;
  decision.file = path;
  decision.chunkName = receiverChunk.name;
  uint64_t size = 0;
  if (!OpenFileLength(path, size)) {
    Refuse(decision, Refusal::CannotOpen);
    return decision;
  }
  ChunkSelection next = row;
  const uint32_t slot = SlotSize(receiverChunk);
  if (size > uint64_t{slot} + kChunkHeaderSize) {
    if (!TakeFromImage(path, receiverChunk, firstChunkVersion, next, decision)) return decision;
    decision.kind = ChunkFileDecision::Kind::Image;
  } else {
    // The transfer puts the receiver's 128-byte header in front of a payload: both must fit in the slot.
    if (slot < kChunkHeaderSize || size > slot - kChunkHeaderSize) {
      Refuse(decision, Refusal::TooLargeForChunk);
      return decision;
    }
    if (!force && !LooksLikePayload(path, size, decision)) return decision;
    next.fileOffset = 0;
    next.byteCount = slot;
    next.headerInFile = false;
    decision.kind = ChunkFileDecision::Kind::Payload;
  }
  next.path = path;
  decision.row = std::move(next);
  return decision;
}

void ClearChunkFile(ChunkSelection& row) {
  if (!row.Chosen()) return;
  row.path.clear();
  row.fileOffset = 0;
  row.byteCount = 0;
}

}  // namespace torvel
