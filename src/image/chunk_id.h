#pragma once
// A chunk id as people and files write it: "0x" and up to eight hexadecimal digits ("0x04FB0100"), either case.
#include <cstdint>
#include <string>
#include <string_view>

namespace torvel {

// False when text is not "0x" (or "0X") followed by one to eight hexadecimal digits.
bool ParseChunkId(std::string_view text, uint32_t& id);

// "0x%08X", as info, inspect and the manifest write it.
std::string ChunkIdText(uint32_t id);

}  // namespace torvel
