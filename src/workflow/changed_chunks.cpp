#include "workflow/changed_chunks.h"

#include "workflow/image_texts.h"

namespace torvel {

ChunkComparison CompareWithReceiver(const std::vector<WalkedChunk>& image, const ReceiverInfo& receiver,
                                    bool withBootLoader) {
  ChunkComparison result;
  if (image.size() != receiver.chunks.size() || image.empty()) return result;
  uint64_t place = 0;  // of the receiver's chunk i
  for (size_t i = 0; i < image.size(); ++i) {
    const ChunkHeader& ours = image[i].header;
    const ChunkHeader& theirs = receiver.chunks[i];
    if (ours.id != theirs.id || image[i].position != place) return result;
    place += theirs.offset;
  }
  result.sameLayout = true;
  for (size_t i = withBootLoader ? 0 : 1; i < image.size(); ++i) {
    const ChunkHeader& ours = image[i].header;
    const ChunkHeader& theirs = receiver.chunks[i];
    const bool unknown = HasNoCrc(ours) || HasNoCrc(theirs);
    if (unknown || ours.length != theirs.length || ours.crc != theirs.crc) result.changed.push_back(i);
  }
  return result;
}

std::vector<ChunkSelection> ChangedChunkRows(const std::string& imagePath, const std::vector<WalkedChunk>& image,
                                             const ChunkComparison& comparison) {
  std::vector<ChunkSelection> rows(image.size());
  for (size_t i : comparison.changed) {
    const ChunkHeader& h = image[i].header;
    ChunkSelection& row = rows[i];
    row.path = imagePath;
    row.fileOffset = image[i].position;
    // As a chunk taken from an image for page 2: the no-checksum chunk is carried as its length + 16.
    row.byteCount = h.id == kIdNoCrcChunk ? h.length + kCoveredStart : SlotSize(h);
    row.headerInFile = true;
  }
  return rows;
}

ChangedOnlyPlan PlanChangedOnly(const std::string& imagePath, const ReceiverInfo& receiver, bool withBootLoader) {
  ChangedOnlyPlan plan;
  const WalkResult walk = WalkImage(imagePath);
  // The receiver's headers are trusted only for a chain that holds together: a chunk whose bytes do not match
  // its own header could be judged unchanged and left out.
  if (!walk.sound) {
    plan.text = UnsoundChainText(imagePath, walk);
    return plan;
  }
  const ChunkComparison comparison = CompareWithReceiver(walk.chunks, receiver, withBootLoader);
  if (!comparison.sameLayout) {
    plan.text = imagePath + ": its chunks (ids and places) are not laid out as the receiver's table; only the "
                            "whole image can be sent";
    return plan;
  }
  if (comparison.changed.empty()) {
    plan.kind = ChangedOnlyPlan::Kind::NothingToWrite;
    plan.text = "Nothing to write: the receiver already holds every chunk of " + imagePath + ".";
    return plan;
  }
  plan.kind = ChangedOnlyPlan::Kind::Send;
  plan.selection = ChangedChunkRows(imagePath, walk.chunks, comparison);
  return plan;
}

}  // namespace torvel
