#include "image/image_walk.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "image/crc.h"
#include "image/file_length.h"

namespace torvel {

namespace {

constexpr uint32_t kVersionField = 32;  // header bytes 32..47: the version text
constexpr uint32_t kVersionSize = 16;
constexpr uint32_t kCrcPiece = 1024;    // the covered bytes are read and checked this much at a time
constexpr uint32_t kLargestFlash = 0x200000;  // 2 MiB: the largest flash a receiver's type code reports

// Every header that passed all rules, with its raw 128 bytes: the boot-loader version is compared as raw
// bytes, including whatever follows the text's terminating zero.
using ChunkVisitor = std::function<void(const WalkedChunk& chunk, const uint8_t* raw)>;

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%" PRIX32, value);
  return text;
}

bool Fail(WalkResult& result, uint32_t at, std::string why) {
  result.sound = false;
  result.problemAt = at;
  result.problem = std::move(why);
  return false;
}

// CRC-32/MPEG-2 of count bytes from at, read in pieces. False when the file reads short.
bool ChecksumOf(std::ifstream& file, uint64_t at, uint32_t count, uint32_t& crc) {
  std::array<uint8_t, kCrcPiece> piece;
  crc = kCrcInit;
  file.clear();
  file.seekg(static_cast<std::streamoff>(at));
  while (count > 0) {
    const uint32_t n = std::min(count, kCrcPiece);
    if (!file.read(reinterpret_cast<char*>(piece.data()), n)) return false;
    crc = CrcUpdate(crc, piece.data(), static_cast<int32_t>(n));
    count -= n;
  }
  return true;
}

// The one walk of a chained image. Positions are held in 64 bits and the file is at most 4 GiB - 1, so
// P + 128 and P + length + 16 can never wrap around: a hostile header cannot send the walk outside the
// file, and every step moves forward (offset > 0), so it always ends.
WalkResult WalkFile(const std::string& path, const ChunkVisitor& visit) {
  WalkResult result;
  uint64_t fileLength = 0;
  std::error_code ec;
  if (!path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    Fail(result, 0, "it is not a file of bytes (a folder, a FIFO or a device)");
    return result;
  }
  if (path.empty() || !OpenFileLength(path, fileLength)) {
    Fail(result, 0, "the file can not be opened");
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    Fail(result, 0, "the file can not be opened");
    return result;
  }
  if (fileLength > UINT32_MAX) {
    Fail(result, 0, "the file is larger than 4 GiB");
    return result;
  }

  uint64_t position = 0;
  for (uint32_t count = 0;; ++count) {
    const auto at = static_cast<uint32_t>(position);
    if (position + kChunkHeaderSize > fileLength) {
      Fail(result, at,
           count == 0                 ? "the file is shorter than one chunk header"
           : position == fileLength ? "the file ends after a chunk whose offset is not 0 (no last chunk)"
                                      : "the header reaches past the end of the file");
      return result;
    }
    std::array<uint8_t, kChunkHeaderSize> raw;
    file.clear();
    file.seekg(static_cast<std::streamoff>(position));
    if (!file.read(reinterpret_cast<char*>(raw.data()), raw.size())) {
      Fail(result, at, "the header can not be read");
      return result;
    }
    WalkedChunk chunk;
    chunk.position = at;
    chunk.header = DecodeChunkHeader(raw.data());
    const ChunkHeader& h = chunk.header;

    if (!IdComplementHolds(h, count == 0)) {
      Fail(result, at, "id " + Hex(h.id) + ": its first two bytes do not add up to 0xFF");
      return result;
    }
    if (!OffsetWithinLimit(h)) {
      Fail(result, at, "offset " + Hex(h.offset) + " is larger than 2 MiB");
      return result;
    }
    if (!CoveredBytesInSlot(h)) {
      Fail(result, at, "length " + Hex(h.length) + " does not fit in the slot of " + Hex(h.offset) + " bytes");
      return result;
    }
    if (!HasNoCrc(h)) {
      if (position + kCoveredStart + h.length > fileLength) {
        Fail(result, at, "the checksummed bytes (length " + Hex(h.length) + ") reach past the end of the file");
        return result;
      }
      uint32_t crc = 0;
      if (!ChecksumOf(file, position + kCoveredStart, h.length, crc)) {
        Fail(result, at, "the checksummed bytes can not be read");
        return result;
      }
      if (crc != h.crc) {
        Fail(result, at, "checksum " + Hex(crc) + " does not match the header's " + Hex(h.crc));
        return result;
      }
      chunk.crcChecked = true;
    }

    visit(chunk, raw.data());
    if (h.offset == 0) {
      result.sound = true;
      return result;
    }
    position += h.offset;
  }
}

// A stream that fails to read (an I/O error on the disk) throws from inside the library whatever its
// exception mask says; for the walk that is a file that cannot be read.
WalkResult Walk(const std::string& path, const ChunkVisitor& visit) {
  try {
    return WalkFile(path, visit);
  } catch (const std::ios_base::failure&) {
    WalkResult result;
    Fail(result, 0, "the file can not be read");
    return result;
  }
}

}  // namespace

WalkResult WalkImage(const std::string& path) {
  std::vector<WalkedChunk> chunks;
  WalkResult result = Walk(path, [&chunks](const WalkedChunk& chunk, const uint8_t*) { chunks.push_back(chunk); });
  result.chunks = std::move(chunks);
  return result;
}

bool FindChunkInImage(const std::string& path, uint32_t id, uint32_t& fileOffset, uint32_t& byteCount,
                      uint8_t* bootVersion) {
  if (bootVersion == nullptr || path.empty()) return false;
  bool found = false;
  const WalkResult result = Walk(path, [&](const WalkedChunk& chunk, const uint8_t* raw) {
    const ChunkHeader& h = chunk.header;
    if (h.id == kIdBootLoader) std::memcpy(bootVersion, raw + kVersionField, kVersionSize);
    if (h.id == id) {  // a later chunk with the same id overrides an earlier one
      fileOffset = chunk.position;
      byteCount = h.id == kIdNoCrcChunk ? h.length + kCoveredStart : h.offset;
      found = true;
    }
  });
  return result.sound && found;
}

namespace {

// A 16-byte field shown as text: up to its first zero byte, at most 16 bytes, each shown faithfully.
std::string FieldText(const uint8_t* field) {
  return ShownText(std::string_view(reinterpret_cast<const char*>(field),
                                    static_cast<size_t>(std::find(field, field + kVersionSize, uint8_t{0}) - field)));
}

Message Say(const std::string& text) { return AppBox(text, Icon::Exclamation); }

// Takes the receiver's chunk out of an image file into next. The boot-loader versions must agree in their
// first 8 bytes, compared raw: "V1.20" and "V1.20b" differ (a zero byte against "b").
bool TakeFromImage(const std::string& path, const ChunkHeader& receiverChunk, const HeaderText& firstChunkVersion,
                   ChunkSelection& next, std::vector<Message>& messages) {
  std::array<uint8_t, kVersionSize> bootVersion;
  bootVersion.fill(0xFF);  // stays so, and never matches, when the image has no boot-loader chunk
  if (!FindChunkInImage(path, receiverChunk.id, next.fileOffset, next.byteCount, bootVersion.data())) {
    messages.push_back(Say("could not find corresponding chunk."));
    return false;
  }
  // The transfer holds the whole chunk in memory. A slot is at most 2 MiB (the walk sees to it), but the last
  // chunk's bytes are counted from its header's length, which nothing else bounds: no chunk can be larger
  // than the largest flash. The download bounds it by the receiver's own flash.
  if (next.byteCount > kLargestFlash) {
    messages.push_back(Say("The chunk in this file is " + std::to_string(next.byteCount) +
                           " bytes long, more than the largest flash (" + std::to_string(kLargestFlash) +
                           " bytes)."));
    return false;
  }
  uint8_t slave[kVersionSize];
  std::memcpy(slave, firstChunkVersion.data(), kVersionSize);
  Message versions = Say("Slave: " + FieldText(slave) + ", Local: " + FieldText(bootVersion.data()));
  versions.kind = MessageKind::Notice;
  messages.push_back(std::move(versions));
  if (std::memcmp(slave, bootVersion.data(), 8) != 0) {
    messages.push_back(Say("Bootloader version not compitable."));
    return false;
  }
  next.headerInFile = true;
  return true;
}

}  // namespace

ChunkFileDecision DecideChunkFile(const std::string& path, const ChunkHeader& receiverChunk,
                                  const HeaderText& firstChunkVersion, const ChunkSelection& row) {
  // A refused file leaves all four fields belonging to the file chosen before.
  ChunkFileDecision decision;
  decision.row = row;
  uint64_t size = 0;
  if (!OpenFileLength(path, size)) {
    decision.messages.push_back(AppBox("Can not open file!", Icon::Error));
    return decision;
  }
  ChunkSelection next = row;
  const uint32_t slot = SlotSize(receiverChunk);
  if (size > uint64_t{slot} + kChunkHeaderSize) {
    if (!TakeFromImage(path, receiverChunk, firstChunkVersion, next, decision.messages)) return decision;
    decision.kind = ChunkFileDecision::Kind::Image;
  } else {
    // The transfer puts the receiver's 128-byte header in front of a payload: both must fit in the slot.
    if (slot < kChunkHeaderSize || size > slot - kChunkHeaderSize) {
      decision.messages.push_back(Say(kFileTooLargeForChunk));
      return decision;
    }
    next.fileOffset = 0;
    next.byteCount = slot;
    next.headerInFile = false;
    decision.kind = ChunkFileDecision::Kind::Payload;
  }
  next.path = path;
  decision.row = std::move(next);
  return decision;
}

void ClearChunkFile(ChunkSelection& row) {
  if (!row.Chosen()) return;
  row.path.clear();
  row.fileOffset = 0;
  row.byteCount = 0;
}

}  // namespace torvel
