#include "cli/chunk_arg.h"

#include <cctype>

namespace torvel::cli {

namespace {

bool ParseHexId(const std::string& text, uint32_t& id) {
  if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  uint32_t value = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    value = (value << 4) | static_cast<uint32_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  id = value;
  return true;
}

bool Names(const ChunkInfo& row, const ChunkArg& arg) {
  // A name is given as info shows it, or as its bytes.
  return arg.byId ? row.id == arg.id : TextOf(row.name) == arg.chunk || ShownText(row.name) == arg.chunk;
}

}  // namespace

bool ParseChunkArg(const std::string& text, ChunkArg& arg, std::string& why) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    why = "\"" + text + "\" is not CHUNK=FILE";
    return false;
  }
  arg.chunk = text.substr(0, eq);
  arg.file = text.substr(eq + 1);
  arg.byId = ParseHexId(arg.chunk, arg.id);
  return true;
}

ChunkMatch FindReceiverChunk(const ReceiverInfo& receiver, const TransferSettings& settings, const ChunkArg& arg,
                             int& index) {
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
