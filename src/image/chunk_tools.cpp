/*
 * Unpacks, repacks and compares chunk chains. PlanUnpack reads each walked header again and notes
 * where each payload lies, stopping at the first chunk it cannot use. AssemblePack lays chunks
 * down one after another, bounding each with FitPayload before NextPlace moves on, sets length,
 * offset and checksum in each copied header, and walks the result. CompareChains pairs chunks of
 * two walks by id and lets CompareSlots compare each pair in 4096-byte pieces through ReadHeld,
 * which yields nothing for bytes past what an image holds.
 */
#include "image/chunk_tools.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "image/bytes.h"
#include "image/chunk_file.h"
#include "image/crc.h"
#include "image/file_names.h"

namespace torvel {

namespace {

constexpr uint32_t kLengthField = 4;   // header bytes 4..7
constexpr uint32_t kOffsetField = 8;   // header bytes 8..11
constexpr uint32_t kCrcField = 12;     // header bytes 12..15
constexpr size_t kComparePiece = 4096; // slots are compared this much at a time

bool IsLast(const std::vector<ManifestChunk>& chunks, size_t i) { return i + 1 == chunks.size(); }

// The bytes from at + from to at + to of a slot of which only the first held bytes lie inside its image.
size_t ReadHeld(ImageSource& image, uint64_t at, uint64_t held, uint64_t from, size_t n, uint8_t* into, bool& ok) {
  // Nothing of this piece lies inside the image: no read, and ok is left as it was.
  if (from >= held) return 0;
  // With held 5000, from 4096 and n 4096, only 904 bytes are read.
  const size_t got = static_cast<size_t>(std::min<uint64_t>(n, held - from));
  // Once ok is false, no further read is made.
  ok = ok && image.Read(at + from, into, got);
  return got;
}

// Compares the slots of two chunks; ok false when a read failed.
ChunkDiff CompareSlots(ImageSource& a, const WalkedChunk& ca, ImageSource& b, const WalkedChunk& cb, bool& ok) {
  ChunkDiff comparison;
  comparison.header = ca.header;
  const uint64_t slotA = SlotSize(ca.header);
  const uint64_t slotB = SlotSize(cb.header);
  // The bytes of each slot that its image holds; past them, and past a slot's end, a slot has no byte.
  const uint64_t heldA = ca.position >= a.Size() ? 0 : std::min(slotA, a.Size() - ca.position);
  const uint64_t heldB = cb.position >= b.Size() ? 0 : std::min(slotB, b.Size() - cb.position);
  // The longer of the two held spans, so the loop also covers the bytes the shorter slot lacks.
  const uint64_t span = std::max(heldA, heldB);
  std::array<uint8_t, kComparePiece> pieceA;
  std::array<uint8_t, kComparePiece> pieceB;
  for (uint64_t from = 0; from < span && ok; from += kComparePiece) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kComparePiece, span - from));
    const size_t gotA = ReadHeld(a, ca.position, heldA, from, n, pieceA.data(), ok);
    const size_t gotB = ReadHeld(b, cb.position, heldB, from, n, pieceB.data(), ok);
    if (!ok) break;
    const size_t both = std::min(gotA, gotB);
    const auto mismatch = std::mismatch(pieceA.begin(), pieceA.begin() + static_cast<std::ptrdiff_t>(both),
                                        pieceB.begin());
    const size_t same = static_cast<size_t>(mismatch.first - pieceA.begin());
    // When both pieces match but one ran short, same equals both and the address is where the
    // shorter ends: held 5000 and 4500 with equal bytes differ at position + 4500.
    if (same < both || gotA != gotB) {
      comparison.result = ChunkDiff::Result::Differs;
      comparison.address = ca.position + from + same;
      return comparison;
    }
  }
  comparison.result = ChunkDiff::Result::Same;
  return comparison;
}

}  // namespace

std::string PayloadFileName(size_t index, const ChunkHeader& header) {
  char number[24];
  // At least two digits: 7 gives "07", 123 gives "123".
  std::snprintf(number, sizeof number, "%02zu", index);
  return std::string(number) + "-" + FitForFileName(TextOf(header.name)) + ".bin";
}

UnpackPlan PlanUnpack(ImageSource& image, const WalkResult& walk) {
  UnpackPlan plan;
  for (size_t i = 0; i < walk.chunks.size(); ++i) {
    const WalkedChunk& walked = walk.chunks[i];
    const ChunkHeader& h = walked.header;
    // Filled before each check so that a failure names this chunk; cleared once every chunk
    // passes.
    plan.problem.chunk = i;
    plan.problem.header = h;
    RawHeader raw;
    // The walk decoded the header; the manifest keeps its bytes as they stand, text padding included.
    if (!image.Read(walked.position, raw.data(), raw.size())) {
      plan.problem.kind = UnpackProblem::Kind::CannotRead;
      return plan;
    }
    // A length below 112 would make the payload size subtraction wrap.
    if (h.length < kHeaderCoveredBytes) {
      plan.problem.kind = UnpackProblem::Kind::NoPayload;
      return plan;
    }
    PayloadPiece piece;
    piece.chunk = ManifestChunkOf(PayloadFileName(i, h), walked.position, raw);
    // Widened to 64 bits so that adding the header and payload size cannot overflow.
    piece.payloadAt = uint64_t{walked.position} + kChunkHeaderSize;
    // A length of 368 leaves a payload of 256 bytes.
    piece.payloadSize = h.length - kHeaderCoveredBytes;
    // The walk checked a checksummed chunk's bytes to lie inside the image; "NCRC" promises nothing.
    if (piece.payloadAt + piece.payloadSize > image.Size()) {
      plan.problem.kind = UnpackProblem::Kind::PayloadPastEnd;
      return plan;
    }
    plan.pieces.push_back(std::move(piece));
  }
  plan.problem = UnpackProblem{};
  return plan;
}

PackProblem FitPayload(const std::vector<ManifestChunk>& chunks, size_t i, uint64_t place, uint64_t payloadSize) {
  PackProblem problem;
  problem.chunk = i;
  problem.payloadSize = payloadSize;
  problem.slot = chunks[i].slot;
  problem.place = place;
  // The last chunk's slot follows from its payload, so only the image bound below applies to it.
  if (!IsLast(chunks, i)) {
    if (chunks[i].slot > kMaxChunkOffset) {
      problem.kind = PackProblem::Kind::SlotTooLarge;
      return problem;
    }
    // slot below 128 is tested first so the subtraction cannot wrap; a slot of 0x1000 takes up to
    // 3968 payload bytes.
    if (chunks[i].slot < kChunkHeaderSize || payloadSize > chunks[i].slot - kChunkHeaderSize) {
      problem.kind = PackProblem::Kind::PayloadTooLarge;
      return problem;
    }
  }
  // No receiver holds more; it also bounds what pack reads and builds.
  if (payloadSize > kLargestFlashBytes || NextPlace(chunks, i, place, payloadSize) > kLargestFlashBytes) {
    problem.kind = PackProblem::Kind::PastLargestFlash;
    return problem;
  }
  return PackProblem{};
}

uint64_t NextPlace(const std::vector<ManifestChunk>& chunks, size_t i, uint64_t place, uint64_t payloadSize) {
  // A chunk before the last advances by its manifest slot whatever its payload; the last ends
  // right after its payload.
  return place + (IsLast(chunks, i) ? kChunkHeaderSize + payloadSize : chunks[i].slot);
}

PackedImage AssemblePack(const std::vector<ManifestChunk>& chunks, const std::vector<std::vector<uint8_t>>& payloads) {
  PackedImage packed;
  uint64_t place = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const std::vector<uint8_t> none;
    // A chunk with no payload given is built with an empty one.
    const std::vector<uint8_t>& payload = i < payloads.size() ? payloads[i] : none;
    // FitPayload keeps next within 2 MiB, so the resize and the size_t cast stay bounded.
    packed.problem = FitPayload(chunks, i, place, payload.size());
    if (packed.problem.kind != PackProblem::Kind::None) return packed;
    const uint64_t next = NextPlace(chunks, i, place, payload.size());
    // next is always at least place + 128, so this only grows; the new bytes are 0xFF, which
    // leaves a slot's unused tail 0xFF.
    packed.bytes.resize(static_cast<size_t>(next), 0xFF);
    uint8_t* at = packed.bytes.data() + place;
    std::copy(chunks[i].header.begin(), chunks[i].header.end(), at);
    std::copy(payload.begin(), payload.end(), at + kChunkHeaderSize);
    // The header's 112 covered bytes plus the payload; the payload is at most 2 MiB, so this fits
    // 32 bits.
    const uint32_t length = kHeaderCoveredBytes + static_cast<uint32_t>(payload.size());
    WriteBe32(at + kLengthField, length);
    WriteBe32(at + kOffsetField, IsLast(chunks, i) ? 0 : chunks[i].slot);
    // The checksum covers bytes from 16 on, so the length, offset and crc fields written here are
    // outside it; a header that says "NCRC" keeps it.
    if (ReadBe32(at + kCrcField) != kNcrc) WriteBe32(at + kCrcField, Crc32Mpeg2(at + kCoveredStart, length));
    place = next;
  }
  // The walk checks rules FitPayload does not, such as the id complement.
  packed.walk = WalkImage(packed.bytes.data(), packed.bytes.size());
  if (!packed.walk.sound) {
    packed.problem.kind = PackProblem::Kind::NotSound;
    packed.problem.walk = packed.walk;
  }
  return packed;
}

bool CompareChains(ImageSource& a, const WalkResult& walkA, ImageSource& b, const WalkResult& walkB,
                   std::vector<ChunkDiff>& comparisons) {
  comparisons.clear();
  // Marks B's chunks already paired, so repeated ids pair in order: A's second chunk with an id
  // takes B's second.
  std::vector<bool> taken(walkB.chunks.size(), false);
  bool ok = true;
  for (const WalkedChunk& ca : walkA.chunks) {
    size_t j = 0;
    while (j < walkB.chunks.size() && (taken[j] || walkB.chunks[j].header.id != ca.header.id)) ++j;
    if (j == walkB.chunks.size()) {
      ChunkDiff only;
      only.result = ChunkDiff::Result::OnlyInA;
      only.header = ca.header;
      comparisons.push_back(only);
      continue;
    }
    taken[j] = true;
    comparisons.push_back(CompareSlots(a, ca, b, walkB.chunks[j], ok));
    // A failed read ends the comparison; comparisons holds the pairs made so far.
    if (!ok) return false;
  }
  // B's unpaired chunks follow, in B's order.
  for (size_t j = 0; j < walkB.chunks.size(); ++j) {
    if (taken[j]) continue;
    ChunkDiff only;
    only.result = ChunkDiff::Result::OnlyInB;
    only.header = walkB.chunks[j].header;
    comparisons.push_back(only);
  }
  return true;
}

}  // namespace torvel
