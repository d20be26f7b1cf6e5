#pragma once
// Comparing what should stand in the flash with what a dump read back. No I/O: the callers bring the bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_walk.h"

namespace torvel {

// A chunk's place in the flash, to name the chunk that holds an address.
struct ChunkPlace {
  std::string name;
  uint32_t address = 0;
  uint32_t size = 0;  // its slot
};

// Bytes meant to stand at a flash address.
struct FlashRun {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// The flash address of the first byte of run that flash (the dump, from address 0) does not hold; a byte
// beyond the end of flash counts as differing.
std::optional<uint32_t> FirstDifference(const std::vector<uint8_t>& flash, const FlashRun& run);

// Bytes meant to stand in the flash, and the chunks by which a difference is named.
struct FlashExpectation {
  std::vector<FlashRun> runs;
  std::vector<ChunkPlace> places;
};

struct FlashDifference {
  uint32_t address = 0;
  std::string chunk;  // the name of the chunk that holds the address
};

// The first differing byte of all the runs.
std::optional<FlashDifference> FindDifference(const std::vector<uint8_t>& flash, const FlashExpectation& expected);

// The name of the chunk that holds address: the last place that begins at or before it; "" when none does.
std::string ChunkNameAt(const std::vector<ChunkPlace>& places, uint32_t address);

// The chunks of an image walk, at their positions in the file (which are their flash addresses).
std::vector<ChunkPlace> PlacesOf(const std::vector<WalkedChunk>& chunks);

// "0x%08X"
std::string FlashAddressText(uint32_t address);

}  // namespace torvel
