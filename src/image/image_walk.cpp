#include "image/image_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "image/crc.h"

namespace torvel {

namespace {

constexpr uint32_t kVersionField = 32;  // header bytes 32..47: the version text
constexpr uint32_t kVersionSize = 16;
constexpr uint32_t kCrcPiece = 1024;    // the covered bytes are read and checked this much at a time

// Every header that passed all rules, with its raw 128 bytes: the boot-loader version is compared as raw
// bytes, including whatever follows the text's terminating zero.
using ChunkVisitor = std::function<void(const WalkedChunk& chunk, const uint8_t* raw)>;

WalkResult Stopped(WalkResult result, uint32_t at, WalkProblem why) {
  result.sound = false;
  result.problemAt = at;
  result.problem = why;
  return result;
}

// CRC-32/MPEG-2 of count bytes from at, read in pieces. False when the image reads short.
bool ChecksumOf(ImageSource& image, uint64_t at, uint32_t count, uint32_t& crc) {
  std::array<uint8_t, kCrcPiece> piece;
  crc = kCrcInit;
  while (count > 0) {
    const uint32_t n = std::min(count, kCrcPiece);
    if (!image.Read(at, piece.data(), n)) return false;
    crc = CrcUpdate(crc, piece.data(), static_cast<int32_t>(n));
    at += n;
    count -= n;
  }
  return true;
}

// The one walk of a chained image. Positions are held in 64 bits and the image is at most 4 GiB - 1, so
// P + 128 and P + length + 16 can never wrap around: a hostile header cannot send the walk outside the
// image, and every step moves forward (offset > 0), so it always ends.
WalkResult WalkChain(ImageSource& image, const ChunkVisitor& visit) {
  WalkResult result;
  const uint64_t imageLength = image.Size();
  if (imageLength > UINT32_MAX) return Stopped(std::move(result), 0, WalkProblem::LargerThan4GiB);
  if (imageLength == 0) return Stopped(std::move(result), 0, WalkProblem::Empty);

  uint64_t position = 0;
  for (uint32_t count = 0;; ++count) {
    const auto at = static_cast<uint32_t>(position);
    if (position + kChunkHeaderSize > imageLength) {
      return Stopped(std::move(result), at,
                     count == 0                  ? WalkProblem::ShorterThanHeader
                     : position == imageLength ? WalkProblem::NoLastChunk
                                                 : WalkProblem::HeaderPastEnd);
    }
    std::array<uint8_t, kChunkHeaderSize> raw;
    if (!image.Read(position, raw.data(), raw.size())) {
      return Stopped(std::move(result), at, WalkProblem::HeaderUnreadable);
    }
    WalkedChunk chunk;
    chunk.position = at;
    chunk.header = DecodeChunkHeader(raw.data());
    const ChunkHeader& h = chunk.header;
    result.badHeader = h;

    if (!IdComplementHolds(h, count == 0)) return Stopped(std::move(result), at, WalkProblem::IdComplement);
    if (!OffsetWithinLimit(h)) return Stopped(std::move(result), at, WalkProblem::OffsetTooLarge);
    if (!CoveredBytesInSlot(h)) return Stopped(std::move(result), at, WalkProblem::LengthNotInSlot);
    if (!HasNoCrc(h)) {
      if (position + kCoveredStart + h.length > imageLength) {
        return Stopped(std::move(result), at, WalkProblem::CoveredPastEnd);
      }
      if (!ChecksumOf(image, position + kCoveredStart, h.length, result.checksum)) {
        return Stopped(std::move(result), at, WalkProblem::CoveredUnreadable);
      }
      if (result.checksum != h.crc) return Stopped(std::move(result), at, WalkProblem::ChecksumMismatch);
      chunk.crcChecked = true;
    }
    result.badHeader = ChunkHeader{};
    result.checksum = 0;

    visit(chunk, raw.data());
    if (h.offset == 0) {
      result.sound = true;
      return result;
    }
    position += h.offset;
  }
}

// A file that cannot be opened, or that broke while it was read, stops the walk at its start.
WalkResult WalkFile(FileSource& file, const ChunkVisitor& visit) {
  switch (file.State()) {
    case FileSource::Opened::Ok: break;
    case FileSource::Opened::NotAFile: return Stopped(WalkResult{}, 0, WalkProblem::NotAFile);
    case FileSource::Opened::CannotOpen: return Stopped(WalkResult{}, 0, WalkProblem::CannotOpen);
  }
  WalkResult result = WalkChain(file, visit);
  if (file.Broke()) return Stopped(WalkResult{}, 0, WalkProblem::CannotRead);
  return result;
}

ChunkVisitor Collect(std::vector<WalkedChunk>& chunks) {
  return [&chunks](const WalkedChunk& chunk, const uint8_t*) { chunks.push_back(chunk); };
}

WalkResult WithChunks(WalkResult result, std::vector<WalkedChunk> chunks) {
  result.chunks = std::move(chunks);
  return result;
}

// Remembers the last chunk with id and every boot-loader version met.
ChunkVisitor Finder(uint32_t id, uint32_t& fileOffset, uint32_t& byteCount, uint8_t* bootVersion, bool& found) {
  return [=, &fileOffset, &byteCount, &found](const WalkedChunk& chunk, const uint8_t* raw) {
    const ChunkHeader& h = chunk.header;
    if (h.id == kIdBootLoader) std::memcpy(bootVersion, raw + kVersionField, kVersionSize);
    if (h.id == id) {  // a later chunk with the same id overrides an earlier one
      fileOffset = chunk.position;
      byteCount = h.id == kIdNoCrcChunk ? h.length + kCoveredStart : h.offset;
      found = true;
    }
  };
}

}  // namespace

WalkResult WalkImage(ImageSource& image) {
  std::vector<WalkedChunk> chunks;
  WalkResult result = WalkChain(image, Collect(chunks));
  return WithChunks(std::move(result), std::move(chunks));
}

WalkResult WalkImage(const uint8_t* data, size_t size) {
  BytesSource bytes(data, size);
  return WalkImage(bytes);
}

WalkResult WalkImage(FileSource& file) {
  std::vector<WalkedChunk> chunks;
  WalkResult result = WalkFile(file, Collect(chunks));
  return WithChunks(std::move(result), std::move(chunks));
}

WalkResult WalkImage(const std::string& path) {
  FileSource file(path);
  return WalkImage(file);
}

bool FindChunkInImage(ImageSource& image, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion) {
  if (bootVersion == nullptr) return false;
  bool found = false;
  return WalkChain(image, Finder(id, fileOffset, byteCount, bootVersion, found)).sound && found;
}

bool BeginsWithChunk(ImageSource& image, ChunkHeader& header) {
  std::array<uint8_t, kChunkHeaderSize> raw;
  if (image.Size() < kChunkHeaderSize || !image.Read(0, raw.data(), raw.size())) return false;
  header = DecodeChunkHeader(raw.data());
  uint32_t crc = 0;
  return !HasNoCrc(header) && uint64_t{kCoveredStart} + header.length <= image.Size() &&
         ChecksumOf(image, kCoveredStart, header.length, crc) && crc == header.crc;
}

bool FindChunkInImage(const std::string& path, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion) {
  if (bootVersion == nullptr || path.empty()) return false;
  bool found = false;
  FileSource file(path);
  return WalkFile(file, Finder(id, fileOffset, byteCount, bootVersion, found)).sound && found;
}

}  // namespace torvel
