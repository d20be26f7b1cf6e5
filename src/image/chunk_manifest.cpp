/*
 * Reads and writes chunks.json. ReadManifest parses the text with nlohmann ordered_json, requires
 * a non-empty list, and hands each element to ReadChunk; ReadChunk uses a ChunkReader to fetch its
 * keys, records the first failure in the ManifestProblem they share, and stops there.
 * ManifestChunkOf builds an entry from raw header bytes, and ManifestDocument with JsonText write
 * entries out, the header as hex made by HexOf and read back by HeaderOfHex.
 */
#include "image/chunk_manifest.h"

#include <limits>

#include "image/bytes.h"
#include "image/chunk_id.h"
#include "image/file_names.h"

namespace torvel {

namespace {

using Kind = ManifestProblem::Kind;

// Two digits per header byte: 256.
constexpr size_t kHeaderDigits = 2 * kChunkHeaderSize;

std::string HexOf(const RawHeader& header) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(kHeaderDigits);
  // High nibble first, uppercase: byte 0x0A becomes "0A"; HeaderOfHex reads either case.
  for (const uint8_t b : header) {
    hex.push_back(kDigits[b >> 4]);
    hex.push_back(kDigits[b & 0x0F]);
  }
  return hex;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HeaderOfHex(const std::string& hex, RawHeader& header) {
  // The length is checked first, so every index 2 * i + 1 stays inside hex.
  if (hex.size() != kHeaderDigits) return false;
  for (size_t i = 0; i < header.size(); ++i) {
    const int high = HexDigit(hex[2 * i]);
    const int low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    header[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return true;
}

// Reads one chunk's keys; the first thing wrong goes into problem.
class ChunkReader {
 public:
  ChunkReader(const ManifestJson& object, size_t index, ManifestProblem& problem)
      : object_(object), index_(index), problem_(problem) {}

  bool Text(const char* key, std::string& out) {
    const ManifestJson* value = Find(key);
    // Find has already recorded MissingKey; returning false keeps that problem.
    if (value == nullptr) return false;
    if (!value->is_string()) return Fail(Kind::NotText, key);
    out = value->get<std::string>();
    return true;
  }

  bool Number(const char* key, uint64_t most, uint64_t& out) {
    const ManifestJson* value = Find(key);
    if (value == nullptr) return false;
    // is_number_unsigned refuses negative and fractional numbers; most bounds the rest, so "slot"
    // of 4294967296 is NotNumber.
    if (!value->is_number_unsigned() || value->get<uint64_t>() > most) return Fail(Kind::NotNumber, key);
    out = value->get<uint64_t>();
    return true;
  }

  // Overwrites every field it sets and always returns false, so callers can return its result.
  bool Fail(Kind kind, const char* key, const std::string& value = std::string()) {
    problem_.kind = kind;
    problem_.chunk = index_;
    problem_.key = key;
    problem_.value = value;
    return false;
  }

 private:
  const ManifestJson* Find(const char* key) {
    const auto it = object_.find(key);
    if (it == object_.end()) {
      Fail(Kind::MissingKey, key);
      return nullptr;
    }
    return &*it;
  }

  const ManifestJson& object_;
  size_t index_;
  ManifestProblem& problem_;
};

bool ReadChunk(const ManifestJson& object, size_t index, ManifestChunk& chunk, ManifestProblem& problem) {
  if (!object.is_object()) {
    problem.kind = Kind::NotAnObject;
    problem.chunk = index;
    return false;
  }
  ChunkReader read(object, index, problem);
  std::string id;
  std::string hex;
  uint64_t slot = 0;
  // Short-circuit order: the first missing or mistyped key stops the read, so an object lacking
  // both "id" and "name" reports only "id".
  if (!read.Text("file", chunk.file) || !read.Text("id", id) || !read.Text("name", chunk.name) ||
      !read.Text("version", chunk.version) ||
      !read.Number("place", std::numeric_limits<uint64_t>::max(), chunk.place) ||
      !read.Number("slot", std::numeric_limits<uint32_t>::max(), slot) || !read.Text("header", hex)) {
    return false;
  }
  // slot was bounded to the largest uint32_t when read, so the cast keeps its value.
  chunk.slot = static_cast<uint32_t>(slot);
  // A manifest may come from anywhere: its files must stay inside its own folder.
  if (!PlainFileName(chunk.file)) return read.Fail(Kind::FileNotPlain, "file", chunk.file);
  if (!ParseChunkId(id, chunk.id)) return read.Fail(Kind::BadId, "id", id);
  if (!HeaderOfHex(hex, chunk.header)) return read.Fail(Kind::BadHeader, "header");
  // Header bytes 0..3, most significant first, are its id; the "id" key must name the same value.
  const uint32_t headerId = ReadBe32(chunk.header.data());
  if (headerId != chunk.id) {
    read.Fail(Kind::IdNotHeaders, "id", id);
    // Fail does not set headerId, so it is filled in after.
    problem.headerId = headerId;
    return false;
  }
  return true;
}

}  // namespace

ManifestChunk ManifestChunkOf(const std::string& file, uint64_t place, const RawHeader& header) {
  const ChunkHeader h = DecodeChunkHeader(header.data());
  ManifestChunk chunk;
  chunk.file = file;
  chunk.id = h.id;
  chunk.name = TextOf(h.name);
  chunk.version = TextOf(h.version);
  chunk.place = place;
  // The slot as SlotSize gives it: offset, or length + 16 for the last chunk.
  chunk.slot = SlotSize(h);
  chunk.header = header;
  return chunk;
}

ManifestRead ReadManifest(std::string_view text) {
  ManifestRead read;
  ManifestProblem& problem = read.problem;
  ManifestJson document;
  try {
    document = ManifestJson::parse(text.begin(), text.end());
  } catch (const ManifestJson::parse_error& e) {
    problem.kind = Kind::NotJson;
    // e.byte tells where reading stopped.
    problem.byte = e.byte;
    return read;
  } catch (const ManifestJson::exception&) {
    // The one other way parsing ends: a number beyond what a double holds ("1e999").
    problem.kind = Kind::NumberTooLarge;
    return read;
  }
  if (!document.is_array()) {
    problem.kind = Kind::NotAList;
    return read;
  }
  if (document.empty()) {
    problem.kind = Kind::NoChunks;
    return read;
  }
  // On any failure read.chunks stays empty; chunks read so far are dropped with this local vector.
  std::vector<ManifestChunk> chunks(document.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    // The first bad chunk ends the read; problem.chunk holds its index.
    if (!ReadChunk(document[i], i, chunks[i], problem)) return read;
  }
  read.chunks = std::move(chunks);
  return read;
}

ManifestJson ManifestDocument(const std::vector<ManifestChunk>& chunks) {
  ManifestJson document = ManifestJson::array();
  for (const ManifestChunk& c : chunks) {
    // ordered_json keeps insertion order, so each object's keys are written in this order.
    document.push_back({{"file", c.file},
                        {"id", ChunkIdText(c.id)},
                        {"name", c.name},
                        {"version", c.version},
                        {"place", c.place},
                        {"slot", c.slot},
                        {"header", HexOf(c.header)}});
  }
  return document;
}

std::string JsonText(const ManifestJson& document) {
  // Two-space indent, ensure_ascii false keeps UTF-8 as it is, and replace turns bytes that are
  // not valid UTF-8 into U+FFFD instead of throwing.
  return document.dump(2, ' ', false, ManifestJson::error_handler_t::replace);
}

}  // namespace torvel
