#pragma once
// What the boot-loader commands share: texts sent in echoed pieces, one-byte replies, data in blocks of at
// most 1024 bytes each followed by its CRC, progress reports, and the wizard's error boxes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "link/serial_link.h"

namespace torvel {

constexpr int kEchoTries = 50000;     // polls per echoed byte for every command text but the handshake's
constexpr int kReplyWaitMs = 500000;  // a silent receiver is waited for about 500 s before giving up
constexpr int kDrainPiece = 50;       // scratch reads of the drain before every command
constexpr uint32_t kBlockSize = 1024; // data blocks on the wire, each followed by its 4-byte CRC

constexpr uint8_t kReplyOk = 'O';     // accepted
constexpr uint8_t kReplyAgain = 'E';  // send the same block again

// The decimal text of value, as "%u" makes it.
std::string Decimal(uint32_t value);

// Sends each piece with SendEchoedTimed (kEchoTries polls an echo), pausing pauseMs between two pieces (not
// after the last). False at the first piece that is not echoed whole; later pieces are not sent.
bool SendPieces(CSerialLink& link, const std::vector<std::string>& pieces, int pauseMs = 0);

// One reply byte within ms milliseconds. False when none came (silence, a stop request, a device gone).
bool ReadReplyByte(CSerialLink& link, uint8_t& byte, int ms = kReplyWaitMs);

// Reads and discards until the line has been quiet for quietMs (or a bounded amount has been thrown away, so
// that a receiver that babbles without end cannot hold us here).
void WaitForQuiet(CSerialLink& link, int quietMs);

// Length of the block that begins done bytes into total: 1024, or what is left.
uint32_t BlockLength(uint32_t total, uint32_t done);

// CRC-32/MPEG-2 of n bytes, most significant byte first, as it follows them on the wire.
std::array<uint8_t, 4> CrcBytes(const uint8_t* data, uint32_t n);

// done * 100 / total in 32-bit unsigned arithmetic, truncated; 0 when total is 0.
uint32_t PercentOf(uint32_t done, uint32_t total);

// Reports the phase at percent, done of total bytes; returns PercentText(percent), what is shown beside the
// bar.
std::string ShowProgress(Frontend& ui, Phase phase, int percent, uint64_t done, uint64_t total);

}  // namespace torvel
