/*
 * Gives the boot-loader commands their shared steps over a CSerialLink: echoed command pieces,
 * single reply bytes, draining a busy line, 1024-byte blocks with a big-endian CRC, and progress
 * passed to the Frontend. The helpers keep no state of their own; each command chains them.
 */
#include "protocol/command.h"

#include <cstdio>

#include "image/bytes.h"
#include "image/crc.h"
#include "link/time_source.h"

namespace torvel {

std::string Decimal(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
  return text;
}

bool SendPieces(CSerialLink& link, const std::vector<std::string>& pieces, int pauseMs) {
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) SleepMs(pauseMs);
    if (!link.SendEchoedTimed(pieces[i], kEchoTries)) return false;
  }
  return true;
}

bool ReadReplyByte(CSerialLink& link, uint8_t& byte, int ms) {
  return link.ReadWait(&byte, 1, ms) == WaitResult::Data;
}

void WaitForQuiet(CSerialLink& link, int quietMs) {
  constexpr int kMostDiscarded = 64 * 1024;  // far more than any reply of this boot loader
  uint8_t byte = 0;
  // Returns as soon as one wait of quietMs brings no byte; after 65536 discarded bytes it returns
  // anyway, with the line possibly still busy.
  for (int discarded = 0; discarded < kMostDiscarded; ++discarded) {
    if (link.ReadWait(&byte, 1, quietMs) != WaitResult::Data) return;
  }
}

uint32_t BlockLength(uint32_t total, uint32_t done) {
  // The guard makes done at or past total give 0 instead of an unsigned wrap; total 2500 and done
  // 2048 give 452.
  const uint32_t left = done < total ? total - done : 0;
  return left < kBlockSize ? left : kBlockSize;
}

std::array<uint8_t, 4> CrcBytes(const uint8_t* data, uint32_t n) {
  std::array<uint8_t, 4> out{};
  WriteBe32(out.data(), Crc32Mpeg2(data, n));
  return out;
}

uint32_t PercentOf(uint32_t done, uint32_t total) { return total == 0 ? 0 : done * 100u / total; }

std::string ShowProgress(Frontend& ui, Phase phase, int percent, uint64_t done, uint64_t total) {
  ui.OnProgress(Progress{phase, percent, done, total});
  return PercentText(percent);
}

}  // namespace torvel
