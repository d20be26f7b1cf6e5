#pragma once
// Taking a sound chain apart into payload files, putting it back together, and comparing two chains chunk by
// chunk. The bytes come from ImageSources and go back as values; files are read and written above this layer.
//
// A chunk's payload file holds its payload alone: the length - 112 bytes after its 128-byte header, the form
// flash-chunks and page 2 take for one chunk. A backup (a copy of a whole flash) is a chain like an image's:
// it begins at byte 0 and ends at the header whose offset is 0; the erased flash after it is no chunk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/chunk_manifest.h"
#include "image/image_source.h"
#include "image/image_walk.h"

namespace torvel {

// The covered bytes that belong to the header itself (bytes 16..127); a payload is length minus these.
constexpr uint32_t kHeaderCoveredBytes = kChunkHeaderSize - kCoveredStart;

// "NN-NAME.bin": index from 00 (two digits or more), the header's name made fit for a file name.
std::string PayloadFileName(size_t index, const ChunkHeader& header);

// One chunk of an image to be written out: its entry in the manifest and where its payload lies.
struct PayloadPiece {
  ManifestChunk chunk;
  uint64_t payloadAt = 0;
  uint64_t payloadSize = 0;
};

struct UnpackProblem {
  enum class Kind {
    None,
    CannotRead,      // a header could not be read again
    NoPayload,       // length is less than the header's own 112 covered bytes
    PayloadPastEnd,  // a chunk without a checksum ("NCRC") whose payload reaches past the end of the image
  };
  Kind kind = Kind::None;
  size_t chunk = 0;
  ChunkHeader header;
};

struct UnpackPlan {
  std::vector<PayloadPiece> pieces;  // every chunk, when the plan is good
  UnpackProblem problem;
};

// The pieces of a sound walk over image.
UnpackPlan PlanUnpack(ImageSource& image, const WalkResult& walk);

struct PackProblem {
  enum class Kind {
    None,
    SlotTooLarge,    // slot larger than 2 MiB
    PayloadTooLarge, // payloadSize bytes do not fit the slot beside the 128-byte header
    PastLargestFlash,  // the image would reach past the largest flash: at place, payloadSize
    NotSound,        // the image built breaks a rule of the chain (walk)
  };
  Kind kind = Kind::None;
  size_t chunk = 0;
  uint64_t payloadSize = 0;
  uint32_t slot = 0;
  uint64_t place = 0;
  WalkResult walk;
};

// Whether a payload of payloadSize bytes can stand as chunk i of the manifest, its header at place: beside
// its header in its slot, the slot within 2 MiB, the image within the largest flash. Checked before a
// payload file is read, so that no file is read larger than a chunk can be.
PackProblem FitPayload(const std::vector<ManifestChunk>& chunks, size_t i, uint64_t place, uint64_t payloadSize);

// Where the chunk after chunk i begins when its payload has payloadSize bytes.
uint64_t NextPlace(const std::vector<ManifestChunk>& chunks, size_t i, uint64_t place, uint64_t payloadSize);

struct PackedImage {
  std::vector<uint8_t> bytes;
  WalkResult walk;  // of bytes, sound when there is no problem
  PackProblem problem;
};

// The image of the manifest's chunks with their payloads (one per chunk): each header as the manifest gives
// it with its length set from its payload and its checksum computed anew ("NCRC" stays), its offset the
// manifest's slot (0 for the last chunk), its slot padded with 0xFF. The image is walked before it is
// returned: one that would not be sound comes back as a problem.
PackedImage AssemblePack(const std::vector<ManifestChunk>& chunks, const std::vector<std::vector<uint8_t>>& payloads);

// One chunk of a comparison of two chains.
struct ChunkDiff {
  enum class Result { Same, Differs, OnlyInA, OnlyInB };
  Result result = Result::Same;
  ChunkHeader header;    // A's (B's for OnlyInB)
  uint64_t address = 0;  // Differs: the first differing byte of the slot, as an offset in A
};

// Compares two sound chains chunk by chunk, by id, in A's order (the first chunk of B with the same id that no
// earlier chunk of A took), then B's chunks that A lacks in B's order. Each pair compares its slots byte for
// byte; bytes a slot would hold past the end of its image count as differing from any byte. False when an
// image could not be read.
bool CompareChains(ImageSource& a, const WalkResult& walkA, ImageSource& b, const WalkResult& walkB,
                   std::vector<ChunkDiff>& comparisons);

}  // namespace torvel
