#pragma once
// What the information query learns of a receiver, and the counters of one download.
#include <array>
#include <cstdint>
#include <vector>

#include "image/chunk_header.h"

namespace torvel {

constexpr int kMaxReceiverChunks = 16;   // room in rawHeaders
constexpr int kInfoBodyMax = 6400;       // the information reply's body, at most
constexpr int kInfoBodyMin = 2;          // flash type code and info byte

// One row of the receiver's table, as decoded; what the user chose for it travels in its ChunkSelection.
struct ChunkInfo : ChunkHeader {};

struct ReceiverInfo {
  uint8_t flashType = 0;   // the reply's flash type code, which flashSize is derived from
  uint32_t flashSize = 0;
  uint32_t infoByte = 0;
  std::vector<ChunkInfo> chunks;  // the receiver's table in its order, at most kMaxReceiverChunks rows
  // The table's records as received, except "NCRC" in the crc field of chunk 0x04FB0100; the packet transfer
  // sends them back as the headers of payload files.
  std::array<std::array<uint8_t, kChunkHeaderSize>, kMaxReceiverChunks> rawHeaders{};
};

// The version text of the receiver's first chunk, zero-padded.
using FirstChunkVersion = HeaderText;

struct DownloadCounters {
  uint32_t sentBytes = 0;      // bytes the receiver accepted so far
  uint32_t selectedBytes = 0;  // sum of byteCount over the chosen chunks
  int32_t burnBytes = 0;       // what the burn progress is measured against
};

}  // namespace torvel
