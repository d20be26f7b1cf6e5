#pragma once
// chunks.json, the manifest of an image taken apart: a list with one object per chunk, in chain order.
//   "file"     the chunk's payload file: a plain file name in the manifest's folder
//   "id"       "0x%08X"; must agree with the header's
//   "name"     the header's name text, "version" its version text (shown; the header is what counts)
//   "place"    where the chunk's header stood in the image, in bytes
//   "slot"     its slot in bytes: the offset to the next header (for the last chunk its length + 16)
//   "header"   its 128 header bytes as 256 hexadecimal digits
// A manifest is outside input: reading it checks every type, id and hex digit and names what is wrong as a
// value; the words are made above this layer. No I/O here: the caller brings the text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "image/chunk_header.h"

namespace torvel {

// Keys stay in the order written.
using ManifestJson = nlohmann::ordered_json;

constexpr char kManifestName[] = "chunks.json";

using RawHeader = std::array<uint8_t, kChunkHeaderSize>;

struct ManifestChunk {
  std::string file;
  uint32_t id = 0;
  std::string name;
  std::string version;
  uint64_t place = 0;
  uint32_t slot = 0;
  RawHeader header{};
};

// The chunk a manifest lists for a header at place: id, texts and slot as the header gives them.
ManifestChunk ManifestChunkOf(const std::string& file, uint64_t place, const RawHeader& header);

struct ManifestProblem {
  enum class Kind {
    None,
    NotJson,       // the text is not JSON; byte: where the reading stopped
    NumberTooLarge,  // a number in it is beyond any number a document can hold
    NotAList,      // the document is not a list of chunks
    NoChunks,      // the list is empty
    NotAnObject,   // a chunk of the list is not an object
    MissingKey,    // key
    NotText,       // key: not a string
    NotNumber,     // key: not a whole number from 0 to the largest the key takes
    BadId,         // "id" is not "0x" and one to eight hexadecimal digits; value
    BadHeader,     // "header" is not 256 hexadecimal digits
    IdNotHeaders,  // "id" (value) is not the header's id (headerId)
    FileNotPlain,  // "file" (value) is not a plain file name in the manifest's folder
  };
  Kind kind = Kind::None;
  size_t chunk = 0;  // which chunk of the list, from 0
  std::string key;
  std::string value;  // the text found, as it stands
  size_t byte = 0;
  uint32_t headerId = 0;
};

struct ManifestRead {
  std::vector<ManifestChunk> chunks;  // every chunk, when the manifest is sound
  ManifestProblem problem;            // the first thing wrong
  bool Sound() const { return problem.kind == ManifestProblem::Kind::None; }
};

ManifestRead ReadManifest(std::string_view text);

// The manifest as a document: what chunks.json holds and --json prints.
ManifestJson ManifestDocument(const std::vector<ManifestChunk>& chunks);

// The document as written to a file and printed: indented, any byte that is not UTF-8 (a header text is raw
// bytes) replaced rather than refused. No newline at the end.
std::string JsonText(const ManifestJson& document);

}  // namespace torvel
