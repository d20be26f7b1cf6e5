/*
 * Splits a CHUNK=FILE argument at its first '=' and records whether CHUNK parses as an id. It then
 * finds the receiver row that argument names, matching by id or by name and passing over masked
 * rows.
 */
#include "cli/chunk_arg.h"

#include "image/chunk_id.h"

namespace torvel::cli {

namespace {

bool Names(const ChunkInfo& row, const ChunkArg& arg) {
  // A name is given as info shows it, or as its bytes.
  return arg.byId ? row.id == arg.id : TextOf(row.name) == arg.chunk || ShownText(row.name) == arg.chunk;
}

}  // namespace

bool ParseChunkArg(const std::string& text, ChunkArg& arg, std::string& why) {
  const size_t eq = text.find('=');
  // Refuses "ab", "=a" and "a="; a later '=' stays in the file name, so a=b=c gives file b=c.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    why = "\"" + text + "\" is not CHUNK=FILE";
    return false;
  }
  arg.chunk = text.substr(0, eq);
  arg.file = text.substr(eq + 1);
  arg.byId = ParseChunkId(arg.chunk, arg.id);
  return true;
}

ChunkMatch FindReceiverChunk(const ReceiverInfo& receiver, const TransferSettings& settings, const ChunkArg& arg,
                             int& index) {
  // Masked is kept only if no later unmasked row with that name matches.
  ChunkMatch match = ChunkMatch::NotFound;
  for (size_t j = 0; j < receiver.chunks.size(); ++j) {
    if (!Names(receiver.chunks[j], arg)) continue;
    if (settings.IsMasked(receiver.chunks[j].id)) {
      match = ChunkMatch::Masked;
      continue;
    }
    index = static_cast<int>(j);
    return ChunkMatch::Found;
  }
  return match;
}

}  // namespace torvel::cli
