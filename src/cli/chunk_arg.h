#pragma once
// flash-chunks' arguments: CHUNK=FILE, where CHUNK is a chunk id written as 0x and up to eight hexadecimal
// digits (0x04FB0100) or a chunk name as info shows it.
#include <cstdint>
#include <string>

#include "image/settings.h"
#include "protocol/receiver_info.h"

namespace torvel::cli {

struct ChunkArg {
  std::string chunk;  // as given, before the first "="
  std::string file;   // after it
  bool byId = false;
  uint32_t id = 0;
};

// False with the reason when text is not of the form CHUNK=FILE.
bool ParseChunkArg(const std::string& text, ChunkArg& arg, std::string& why);

enum class ChunkMatch { Found, NotFound, Masked };

// The receiver row the argument names: by id, or the first row with that name. Masked rows are never
// chosen (page 2 does not list them).
ChunkMatch FindReceiverChunk(const ReceiverInfo& receiver, const TransferSettings& settings, const ChunkArg& arg,
                             int& index);

}  // namespace torvel::cli
