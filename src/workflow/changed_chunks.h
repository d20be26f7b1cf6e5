#pragma once
// Which chunks of an image a receiver does not hold yet, judged from its chunk table alone (the headers it
// reports), so that an update can send only those.
#include <cstddef>
#include <string>
#include <vector>

#include "image/chunk_selection.h"

#include "image/image_walk.h"
#include "protocol/receiver_info.h"

namespace torvel {

// How an image's chunks stand against the receiver's table.
struct ChunkComparison {
  bool sameLayout = false;  // the same ids at the same places, in the same order
  std::vector<size_t> changed;  // indexes into both tables of the chunks to send, in order
};

// Compares ids and places first; where the layout is the same, a chunk is changed when its length or its
// header checksum differs, or when either side's checksum is "NCRC" (nothing to compare). The first chunk
// (the boot loader) is compared only when withBootLoader is set, and is otherwise never counted as changed.
// A receiver's place is the sum of the slots before it, as its table is a chain from address 0.
ChunkComparison CompareWithReceiver(const std::vector<WalkedChunk>& image, const ReceiverInfo& receiver,
                                    bool withBootLoader);

// Rows for the chosen-chunks road (one per receiver chunk) that send each changed chunk from the image file
// itself, header included; the other rows stay unchosen, so the road moves those chunks.
std::vector<ChunkSelection> ChangedChunkRows(const std::string& imagePath, const std::vector<WalkedChunk>& image,
                                             const ChunkComparison& comparison);

// What sending only the changed chunks makes of a whole image, judged from the image and the receiver's table
// before the line is used.
struct ChangedOnlyPlan {
  enum class Kind {
    Send,            // the chosen-chunks road with `selection`
    NothingToWrite,  // the receiver holds every chunk: `text` ends the download with success
    Refused,         // `text` says why: an unsound image, or one not laid out as the receiver's table
  };
  Kind kind = Kind::Refused;
  std::vector<ChunkSelection> selection;
  std::string text;
};

ChangedOnlyPlan PlanChangedOnly(const std::string& imagePath, const ReceiverInfo& receiver, bool withBootLoader);

}  // namespace torvel
