/*
 * Finds where a read-back dump first disagrees with the bytes expected there and names the chunk
 * holding that address. FindDifference keeps the lowest address that FirstDifference reports over
 * all runs, and ChunkNameAt names it from places that PlacesOf builds out of a walk.
 */
#include "image/flash_compare.h"

#include <algorithm>
#include <cstdio>

namespace torvel {

std::optional<uint32_t> FirstDifference(const std::vector<uint8_t>& flash, const FlashRun& run) {
  const uint64_t start = run.address;
  // Bytes of the run that the dump holds at all; the first one past the dump's end differs.
  const uint64_t held = start >= flash.size() ? 0 : std::min<uint64_t>(run.bytes.size(), flash.size() - start);
  // Clamped to the dump's end so the iterator stays valid when the run starts past it; held is
  // then 0.
  const auto from = flash.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(start, flash.size()));
  const auto mismatch = std::mismatch(run.bytes.begin(), run.bytes.begin() + static_cast<std::ptrdiff_t>(held), from);
  const uint64_t at = static_cast<uint64_t>(mismatch.first - run.bytes.begin());
  // Example: a dump of 0x100 bytes and a run of 0x20 at 0xF0 give held 0x10; if those bytes match,
  // at is 0x10 and 0x100 is returned.
  if (at < held || held < run.bytes.size()) return static_cast<uint32_t>(start + at);
  return std::nullopt;
}

std::optional<FlashDifference> FindDifference(const std::vector<uint8_t>& flash, const FlashExpectation& expected) {
  std::optional<uint32_t> first;
  for (const FlashRun& run : expected.runs) {
    const std::optional<uint32_t> at = FirstDifference(flash, run);
    if (at && (!first || *at < *first)) first = at;
  }
  if (!first) return std::nullopt;
  return FlashDifference{*first, ChunkNameAt(expected.places, *first)};
}

std::string ChunkNameAt(const std::vector<ChunkPlace>& places, uint32_t address) {
  const ChunkPlace* holder = nullptr;
  for (const ChunkPlace& place : places) {
    // With >=, among places beginning at the same address the later one in the list wins.
    if (place.address <= address && (holder == nullptr || place.address >= holder->address)) holder = &place;
  }
  return holder != nullptr ? holder->name : std::string();
}

std::vector<ChunkPlace> PlacesOf(const std::vector<WalkedChunk>& chunks) {
  std::vector<ChunkPlace> places;
  places.reserve(chunks.size());
  for (const WalkedChunk& chunk : chunks)
    places.push_back(ChunkPlace{TextOf(chunk.header.name), chunk.position, SlotSize(chunk.header)});
  return places;
}

std::string FlashAddressText(uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", address);
  return text;
}

}  // namespace torvel
