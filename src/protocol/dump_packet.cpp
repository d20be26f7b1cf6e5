/*
 * Holds the I/O-free rules of the flash dump. Check words guard each packet header,
 * ClassifyPacketHead judges a packet's first bytes, DataPacketIntact checks its CRC, and
 * BuildDumpStatus makes the answer. DumpPlaces counts each 1024-byte place once, so a repeated
 * packet cannot complete the image. The size and percentage helpers keep their arithmetic in 64
 * bits.
 */
#include "protocol/dump_packet.h"

#include <cstring>
#include <limits>

#include "image/bytes.h"
#include "image/crc.h"

namespace torvel {

uint32_t DumpCheckWord(uint32_t value) {
  // The bytes go least significant first: 0x00000005 becomes 05 00 00 00 before the CRC.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Crc32Mpeg2(bytes, sizeof bytes);
}

bool DumpCheckWordsHold(uint32_t number, uint32_t length, uint32_t numberCheck, uint32_t lengthCheck) {
  return DumpCheckWord(number) == numberCheck && DumpCheckWord(length) == lengthCheck;
}

namespace {

// The whole blank packet: "BLANKPCK" and its CRC.
std::array<uint8_t, kBlankPacketSize> BlankPacket() {
  std::array<uint8_t, kBlankPacketSize> p{};
  std::memcpy(p.data(), kBlankMarker, kBlankMarkerSize);
  WriteBe32(p.data() + kBlankMarkerSize, Crc32Mpeg2(p.data(), kBlankMarkerSize));
  return p;
}

}  // namespace

uint32_t PacketHeadLength(uint32_t length) {
  const uint64_t dataPacket = uint64_t{length} + kPacketCrcSize;
  // For L = 4 the data packet is 8 bytes, so 8 are read first; for L = 1024, 12.
  return dataPacket < kBlankPacketSize ? static_cast<uint32_t>(dataPacket) : static_cast<uint32_t>(kBlankPacketSize);
}

PacketKind ClassifyPacketHead(const uint8_t* head, size_t got, uint32_t length) {
  static const std::array<uint8_t, kBlankPacketSize> blank = BlankPacket();
  if (got >= kBlankPacketSize) {
    if (std::memcmp(head, blank.data(), kBlankMarkerSize) == 0) {
      return std::memcmp(head, blank.data(), kBlankPacketSize) == 0 ? PacketKind::Blank : PacketKind::Bad;
    }
    // Twelve bytes of a short packet that are not a blank packet: more than its data packet would hold.
    return uint64_t{length} + kPacketCrcSize < kBlankPacketSize ? PacketKind::Bad : PacketKind::Data;
  }
  // A short packet read whole as a data packet (L + 4 < 12 bytes): its own CRC tells; failing that, bytes
  // that begin the blank marker may be the start of a blank packet.
  if (got != uint64_t{length} + kPacketCrcSize) return PacketKind::Bad;
  if (DataPacketIntact(head, length)) return PacketKind::Data;
  // A short packet that fails its own CRC but matches the start of the marker (its first 8 bytes
  // at most) is Unsure, and the caller reads on to 12.
  const size_t marker = got < kBlankMarkerSize ? got : kBlankMarkerSize;
  return std::memcmp(head, blank.data(), marker) == 0 ? PacketKind::Unsure : PacketKind::Bad;
}

bool DataPacketIntact(const uint8_t* packet, uint32_t length) {
  return Crc32Mpeg2(packet, length) == ReadBe32(packet + length);
}

std::array<uint8_t, kDumpStatusSize> BuildDumpStatus(bool accepted, uint32_t number) {
  std::array<uint8_t, kDumpStatusSize> status{};
  status[0] = accepted ? kDumpAccepted : kDumpRefused;
  WriteBe32(status.data() + 1, number);
  WriteBe32(status.data() + 5, Crc32Mpeg2(status.data(), 5));
  return status;
}

// There is one flag per place, rounded up: 2500 bytes gives 3 places (1024, 1024, 452), and an
// empty image gives none.
DumpPlaces::DumpPlaces(uint32_t imageLength)
    : imageLength_(imageLength),
      arrived_(static_cast<size_t>((uint64_t{imageLength} + kDumpPacketMax - 1) / kDumpPacketMax), false) {}

uint32_t DumpPlaces::PlaceLength(uint32_t number) const {
  const uint64_t start = uint64_t{number} * kDumpPacketMax;
  if (start >= imageLength_) return 0;
  const uint64_t left = imageLength_ - start;
  return left < kDumpPacketMax ? static_cast<uint32_t>(left) : kDumpPacketMax;
}

bool DumpPlaces::Fits(uint32_t number, uint32_t length) const {
  return number < arrived_.size() && length == PlaceLength(number);
}

void DumpPlaces::Mark(uint32_t number) {
  // Ignoring a repeat keeps received_ from counting a place twice, so Complete cannot be reached
  // early.
  if (number >= arrived_.size() || arrived_[number]) return;
  arrived_[number] = true;
  received_ += PlaceLength(number);
}

int PacketedDumpPercent(uint64_t received, uint32_t imageLength) {
  if (imageLength == 0) return 0;
  const uint64_t percent = received * 100 / imageLength;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

// For N = 1000 this is (1000 + 103) / 100 = 11, so the bar moves about every 11 of the 1004 bytes;
// N = 0 still gives 1.
uint64_t PlainDumpStep(uint32_t imageLength) { return (uint64_t{imageLength} + 103) / 100; }

bool DumpBufferSize(uint32_t imageLength, uint32_t& size) {
  // Lengths above 0xFFFFFFFB are refused so that imageLength + 4 cannot wrap to a small size.
  if (imageLength > std::numeric_limits<uint32_t>::max() - 4) return false;
  size = imageLength + 4;
  return true;
}

}  // namespace torvel
