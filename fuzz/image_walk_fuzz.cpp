// Any file picked as an image: the walk must stay inside the file and end, FindChunkInImage must agree with
// the walk, and whatever it reports must lie inside the file. The input is written to one temporary file,
// which is how both functions take their input.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/image_walk.h"

namespace {

// One file for the whole run, rewritten for each input; removed when the fuzzer exits.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/torvel-fuzz-image-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    FUZZ_CHECK(fd >= 0);
    ::close(fd);
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] { ::unlink(removeAtExit.c_str()); });
    return pattern;
  }();
  return path;
}

void WriteScratch(const uint8_t* data, size_t size) {
  const int fd = ::open(ScratchPath().c_str(), O_WRONLY | O_TRUNC);
  FUZZ_CHECK(fd >= 0);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

bool HasId(const torvel::WalkResult& walk, uint32_t id) {
  for (const auto& c : walk.chunks) {
    if (c.header.id == id) return true;
  }
  return false;
}

void CheckFind(const torvel::WalkResult& walk, size_t size, uint32_t id) {
  uint32_t fileOffset = 0xDEADBEEF, byteCount = 0xDEADBEEF;
  uint8_t bootVersion[16];
  for (auto& b : bootVersion) b = 0xFF;
  const bool found = torvel::FindChunkInImage(ScratchPath(), id, fileOffset, byteCount, bootVersion);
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
  WriteScratch(data, size);
  const torvel::WalkResult walk = torvel::WalkImage(ScratchPath());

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
    FUZZ_CHECK(walk.problem.empty());
  } else {
    FUZZ_CHECK(!walk.problem.empty());
  }

  // The ids of the file's own first chunk and the two the system treats specially.
  CheckFind(walk, size, size >= 4 ? torvel::ReadBe32(data) : 0);
  CheckFind(walk, size, torvel::kIdNoCrcChunk);
  CheckFind(walk, size, torvel::kIdBootLoader);
  return 0;
}
