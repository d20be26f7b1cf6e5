#pragma once
// Which bytes of which file become a receiver chunk's new content: one row per receiver chunk, at the same
// index as its ChunkInfo row.
#include <cstdint>
#include <string>

namespace torvel {

struct ChunkSelection {
  std::string path;         // the chosen file; empty: the chunk is not chosen
  uint32_t fileOffset = 0;  // where in the file the bytes to send begin
  uint32_t byteCount = 0;   // how many bytes are sent (the chunk's slot)
  bool headerInFile = false; // an image file: the bytes begin with the chunk's own header; else payload only

  bool Chosen() const { return !path.empty(); }
};

}  // namespace torvel
