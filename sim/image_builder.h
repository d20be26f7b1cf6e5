#pragma once
// Builds chained firmware images: for the simulator's flash, the tests and the demo.
#include <cstdint>
#include <string>
#include <vector>

namespace torvel::sim {

// One chunk of an image to build: the fields of its header and its payload.
struct ImageChunk {
  uint32_t id = 0;
  std::string name;
  std::string version;
  std::vector<uint8_t> payload;
  uint32_t slot = 0;    // offset to the next header; 0 for the last chunk (the chunk then ends its data)
  bool noCrc = false;   // "NCRC" instead of a checksum
};

// Header (length = 112 + payload, crc over header bytes 16.. and payload), payload, 0xFF up to the slot.
std::vector<uint8_t> BuildImage(const std::vector<ImageChunk>& chunks);

// A small receiver image: boot loader 0xE3000010 (slot 0x10000, version "V1.20"), main code 0x03FC0100,
// and a last chunk 0x04FB0100 with "NCRC". Payloads are deterministic pseudo-random bytes of the given seed.
std::vector<ImageChunk> SampleChunks(uint32_t mainSlot = 0x40000, unsigned seed = 1);
std::vector<uint8_t> SampleImage(uint32_t mainSlot = 0x40000, unsigned seed = 1);

}  // namespace torvel::sim
