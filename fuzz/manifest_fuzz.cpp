// chunks.json as any file might hold it: the reader must come to a verdict, and a manifest it accepts must be
// one pack can use safely (every file a plain name in the folder, every id its header's) and read back the
// same once written again. Building an image of it (with empty payloads) never reaches past the largest flash.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "image/bytes.h"
#include "image/chunk_file.h"
#include "image/chunk_manifest.h"
#include "image/chunk_tools.h"
#include "image/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const torvel::ManifestRead read = torvel::ReadManifest(text);
  if (!read.Sound()) {
    FUZZ_CHECK(read.chunks.empty());
    return 0;
  }
  FUZZ_CHECK(!read.chunks.empty());
  for (const torvel::ManifestChunk& c : read.chunks) {
    FUZZ_CHECK(torvel::PlainFileName(c.file));
    FUZZ_CHECK(torvel::ReadBe32(c.header.data()) == c.id);
  }

  const torvel::ManifestRead again = torvel::ReadManifest(torvel::JsonText(torvel::ManifestDocument(read.chunks)));
  FUZZ_CHECK(again.Sound() && again.chunks.size() == read.chunks.size());
  for (size_t i = 0; i < read.chunks.size(); ++i) {
    const torvel::ManifestChunk& a = read.chunks[i];
    const torvel::ManifestChunk& b = again.chunks[i];
    FUZZ_CHECK(a.file == b.file && a.id == b.id && a.name == b.name && a.version == b.version &&
               a.place == b.place && a.slot == b.slot && a.header == b.header);
  }

  const std::vector<std::vector<uint8_t>> payloads(read.chunks.size());
  const torvel::PackedImage packed = torvel::AssemblePack(read.chunks, payloads);
  if (packed.problem.kind == torvel::PackProblem::Kind::None) {
    FUZZ_CHECK(packed.walk.sound && packed.walk.chunks.size() == read.chunks.size());
    FUZZ_CHECK(packed.bytes.size() <= torvel::kLargestFlashBytes);
  }
  return 0;
}
