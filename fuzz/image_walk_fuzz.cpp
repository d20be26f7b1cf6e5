// Any file picked as an image: the walk must stay inside the file and end, FindChunkInImage must agree with
// the walk, and whatever it reports must lie inside the file. Both walk the input's bytes as they are.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/image_walk.h"

namespace {

bool HasId(const torvel::WalkResult& walk, uint32_t id) {
  for (const auto& c : walk.chunks) {
    if (c.header.id == id) return true;
  }
  return false;
}

void CheckFind(const torvel::WalkResult& walk, const uint8_t* data, size_t size, uint32_t id) {
  uint32_t fileOffset = 0xDEADBEEF, byteCount = 0xDEADBEEF;
  uint8_t bootVersion[16];
  for (auto& b : bootVersion) b = 0xFF;
  torvel::BytesSource image(data, size);
  const bool found = torvel::FindChunkInImage(image, id, fileOffset, byteCount, bootVersion);
  FUZZ_CHECK(found == (walk.sound && HasId(walk, id)));
  if (!found) return;
  // The last chunk with that id is the one taken.
  const torvel::WalkedChunk* last = nullptr;
  for (const auto& c : walk.chunks) {
    if (c.header.id == id) last = &c;
  }
  FUZZ_CHECK(fileOffset == last->position);
  const uint32_t expected = id == torvel::kIdNoCrcChunk ? last->header.length + 16 : last->header.offset;
  FUZZ_CHECK(byteCount == expected);
  FUZZ_CHECK(fileOffset + torvel::kChunkHeaderSize <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const torvel::WalkResult walk = torvel::WalkImage(data, size);

  uint64_t previous = 0;
  for (size_t i = 0; i < walk.chunks.size(); ++i) {
    const torvel::WalkedChunk& c = walk.chunks[i];
    // Every header the walk passed lies inside the file, in order, and keeps the rules.
    FUZZ_CHECK(uint64_t{c.position} + torvel::kChunkHeaderSize <= size);
    FUZZ_CHECK(i == 0 ? c.position == 0 : c.position > previous);
    previous = c.position;
    FUZZ_CHECK(c.header.id == torvel::ReadBe32(data + c.position));
    FUZZ_CHECK(torvel::OffsetWithinLimit(c.header) && torvel::CoveredBytesInSlot(c.header));
    FUZZ_CHECK(torvel::IdComplementHolds(c.header, i == 0));
    FUZZ_CHECK(c.crcChecked == !torvel::HasNoCrc(c.header));
    if (c.crcChecked) FUZZ_CHECK(uint64_t{c.position} + 16 + c.header.length <= size);
  }
  if (walk.sound) {
    FUZZ_CHECK(!walk.chunks.empty() && walk.chunks.back().header.offset == 0);
    FUZZ_CHECK(walk.problem == torvel::WalkProblem::None);
  } else {
    FUZZ_CHECK(walk.problem != torvel::WalkProblem::None);
  }

  // The ids of the file's own first chunk and the two the system treats specially.
  CheckFind(walk, data, size, size >= 4 ? torvel::ReadBe32(data) : 0);
  CheckFind(walk, data, size, torvel::kIdNoCrcChunk);
  CheckFind(walk, data, size, torvel::kIdBootLoader);
  return 0;
}
