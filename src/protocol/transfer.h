#pragma once
// "transfer N\r": chosen chunks into the receiver's memory, in the order of its chunk table; every chunk
// without a file is moved instead.
//   format 1 (plain):    'O' to the command; per block of <= 1024 bytes: data, CRC; 'O' accepts, 'E' asks
//                        again (twice in a row fails)
//   format 2 (packeted): per block 'H' + number + CRC(number) -> 'C'; data, CRC -> 'O' + number + CRC(number);
//                        anything else sends the block again, ten tries in a row at most
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_selection.h"
#include "image/flash_compare.h"
#include "image/settings.h"
#include "link/serial_link.h"
#include "protocol/receiver_info.h"

namespace torvel {

// A payload file that does not fit beside the 128-byte header in its chunk's slot: refused when it is chosen,
// and again by the transfer.
constexpr char kFileTooLargeForChunk[] = "File is too large for this chunk.";

// Sets sentBytes to 0; for each receiver chunk i in order: a chunk whose selection row is chosen is sent
// (plain or packeted as the format says), any other is moved (value 0 for 0x04FB0100, else its offset).
// Progress over all chosen chunks together, as the Transfer phase. The first failure ends the walk.
// sent, when given, receives each chosen chunk's bytes as they went out and its place, at the flash address
// the burn puts them (the receiver's memory fills in table order from the burn's address 0).
bool TransferSelected(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver,
                      const std::vector<ChunkSelection>& selection, TransferFormat format,
                      DownloadCounters& counters, FlashExpectation* sent = nullptr);

// copy, when given, receives the chunk's bytes as they went out.
bool TransferChunkPacketed(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver,
                           const ChunkSelection& row, int chunkIndex, DownloadCounters& counters,
                           std::vector<uint8_t>* copy = nullptr);
bool TransferChunkPlain(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver,
                        const ChunkSelection& row, int chunkIndex, DownloadCounters& counters,
                        std::vector<uint8_t>* copy = nullptr);

}  // namespace torvel
