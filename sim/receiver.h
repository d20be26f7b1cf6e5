#pragma once
// The receiver's memory as its boot loader sees it: the flash (held in SharedState, where the snapshot calls
// read it), the RAM that transfers and moves fill and a burn empties, the address the next burn writes at,
// and the chunk table walked from the flash. Only the serving thread changes it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/shared_state.h"
#include "sim/simulator.h"

namespace torvel::sim {

class Receiver {
 public:
  Receiver(const Options& options, SharedState& shared);

  const std::vector<uint8_t>& flash() const { return shared_.flash; }  // only the serving thread writes it
  void WriteFlash(uint32_t at, const uint8_t* data, size_t n);
  std::vector<uint8_t>& ram() { return ram_; }
  uint32_t address = 0;  // where the next burn writes
  // RAM never grows past this: a bogus length must not exhaust the PC's memory.
  static constexpr size_t kRamCapacity = 64u << 20;

  // The transfer format "transfer" uses: the option, or 2 with a marker and 1 without.
  int TransferFormat() const;

  // A finished format-2 transfer stays open for late packet headers: the PC repeats a block whose
  // acknowledgement it did not take, and for the last block that repeat arrives in command mode.
  struct LatePackets {
    bool open = false;
    size_t regionStart = 0;  // RAM offset of the chunk
    uint32_t length = 0;     // the chunk's byte count
  } latePackets;

  void CountHandshake();
  void CountReboot();
  void CountBurn();

 private:
  const Options& options_;
  SharedState& shared_;
  std::vector<uint8_t> ram_;
};

// The chunk chain in the flash, walked from offset 0: header positions. Stops at offset 0, at a header that
// would not lie wholly inside the flash, at an erased header (id 0xFFFFFFFF) and after kMaxChainChunks.
constexpr size_t kMaxChainChunks = 48;  // 2 + 48 * 128 bytes: well inside a 16-bit reply length
std::vector<uint32_t> WalkChain(const std::vector<uint8_t>& flash);

}  // namespace torvel::sim
