#pragma once
// The 128-byte chunk header that begins every chunk of the flash, of an image file and of the receiver's own
// chunk table. All integers most significant byte first.
//
//   bytes  0..3    id       chunk identifier
//   bytes  4..7    length   bytes covered by crc, counted from byte 16: the header's last 112 bytes + payload
//   bytes  8..11   offset   from this header to the next one (the chunk's slot); 0 marks the last chunk
//   bytes 12..15   crc      CRC-32/MPEG-2 of the covered bytes, or "NCRC": no checksum
//   bytes 16..31   name     text, ends at its first zero byte or fills all 16 bytes
//   bytes 32..47   version  text; for the boot-loader chunk, the boot-loader version
//   bytes 48..63   time     text, carried and never interpreted
//   bytes 64..127  extra    carried unchanged
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace torvel {

constexpr uint32_t kChunkHeaderSize = 128;
constexpr uint32_t kCoveredStart = 16;          // the checksum covers from this header byte on
constexpr uint32_t kMaxChunkOffset = 0x200000;  // 2 MiB: no slot is larger
constexpr uint32_t kIdBootLoader = 0xE3000010;  // its version is the image's boot-loader version
constexpr uint32_t kIdNoCrcChunk = 0x04FB0100;  // sent as length + 16 bytes; "NCRC" in the receiver's table
constexpr uint32_t kNcrc = 0x4E435243;          // "NCRC" read most significant byte first

// A 16-byte text field: the text up to its first zero byte (at most 16 bytes), zero-padded. Bytes after the
// text are always zero here, never whatever followed the terminator in the source.
using HeaderText = std::array<char, 16>;

std::string TextOf(const HeaderText& text);

// Bytes as a window or a terminal shows them faithfully: valid UTF-8 as it is, every other byte (and every
// control character) as "\xFF". Header fields come from files and receivers and may hold anything; shown
// raw, an 0xFF would become a replacement character and a control byte could move the terminal's cursor.
std::string ShownText(std::string_view bytes);
inline std::string ShownText(const HeaderText& text) { return ShownText(TextOf(text)); }

struct ChunkHeader {
  uint32_t id = 0;
  uint32_t length = 0;
  uint32_t offset = 0;
  uint32_t crc = 0;
  HeaderText name{};
  HeaderText version{};
  HeaderText time{};
  std::array<uint8_t, 64> extra{};
};

ChunkHeader DecodeChunkHeader(const uint8_t* bytes);

// offset, or length + 16 for the last chunk (offset 0), which holds exactly its first 16 header bytes and
// its covered bytes.
uint32_t SlotSize(const ChunkHeader& h);

bool HasNoCrc(const ChunkHeader& h);

// The consistency rules the image walk enforces on every header it meets. The fourth (covered bytes inside
// the file, checksum right) needs the file and lives with the walk.
bool OffsetWithinLimit(const ChunkHeader& h);                    // offset <= 2 MiB
bool CoveredBytesInSlot(const ChunkHeader& h);                   // offset 0, or length <= offset - 16
bool IdComplementHolds(const ChunkHeader& h, bool firstInFile);  // id bytes 0 + 1 == 0xFF, first chunk exempt

}  // namespace torvel
