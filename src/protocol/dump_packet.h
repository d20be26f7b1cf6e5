#pragma once
// The pure parts of the flash dump: what the PC checks in each packet of "dump 0 0", the status it answers,
// which places of the image have arrived, and the sizes and percentages of both forms. No I/O here, so a
// fuzz target can feed them whatever a receiver might send.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvel {

constexpr uint32_t kDumpPacketMax = 1024;  // packet n holds image bytes n * 1024 .. n * 1024 + L - 1, L <= 1024
constexpr char kBlankMarker[] = "BLANKPCK";
constexpr size_t kBlankMarkerSize = 8;
constexpr size_t kBlankPacketSize = 12;    // "BLANKPCK" + CRC of those 8 bytes, most significant first
constexpr size_t kPacketCrcSize = 4;       // after the L bytes of a data packet
constexpr size_t kDumpStatusSize = 9;      // 'O' / 'E', n (4 bytes), CRC of those 5 bytes
constexpr uint8_t kDumpGo = 'O';           // plain form: a buffer for the image was obtained
constexpr uint8_t kDumpNoGo = 'E';         // plain form: no buffer; the receiver sends nothing more
constexpr uint8_t kDumpNext = 'H';         // packeted form: send the next packet
constexpr uint8_t kDumpCheckWrong = 'A';   // a check word did not match: start the cycle again
constexpr uint8_t kDumpCheckGood = 'G';
constexpr uint8_t kDumpAccepted = 'O';
constexpr uint8_t kDumpRefused = 'E';

// The check word of a 32-bit value: CRC-32/MPEG-2 of its four bytes taken least significant first (the
// reverse of the order in which the value itself travels).
uint32_t DumpCheckWord(uint32_t value);
bool DumpCheckWordsHold(uint32_t number, uint32_t length, uint32_t numberCheck, uint32_t lengthCheck);

// A packet of L bytes travels as a blank packet (12 bytes, whatever L is) or as a data packet (L bytes and
// their CRC). The PC first reads as much as both forms surely hold: 12 bytes, or L + 4 when a short data
// packet ends sooner, so that it never reads beyond either form's end.
uint32_t PacketHeadLength(uint32_t length);

enum class PacketKind {
  Data,    // a data packet: the rest of its L + 4 bytes follows; its CRC decides
  Blank,   // "BLANKPCK" and its CRC: L bytes of 0xFF
  Bad,     // refused: "BLANKPCK" with a wrong CRC, or a short packet that is neither form
  Unsure,  // a short packet that may still be blank: read on to 12 bytes and judge again
};
// Judges the first got bytes of a packet of length bytes: got is PacketHeadLength(length), or 12 after Unsure.
PacketKind ClassifyPacketHead(const uint8_t* head, size_t got, uint32_t length);

// True when a data packet of length bytes is followed by its own CRC (4 bytes, most significant first).
bool DataPacketIntact(const uint8_t* packet, uint32_t length);

std::array<uint8_t, kDumpStatusSize> BuildDumpStatus(bool accepted, uint32_t number);

// Which 1024-byte places of an image of imageLength bytes have arrived. A place counts once however often its
// packet comes, so a repeated packet can never stand in for one that never came.
class DumpPlaces {
 public:
  explicit DumpPlaces(uint32_t imageLength);

  // True when packet number of length bytes fills exactly its place: not beyond the packet buffer
  // (1024 bytes), not beyond the image, and not shorter than its place (which nothing else could fill).
  bool Fits(uint32_t number, uint32_t length) const;
  // Records place number as arrived; a place that had arrived already changes nothing. Only after Fits.
  void Mark(uint32_t number);

  uint32_t PlaceLength(uint32_t number) const;  // 1024, or what is left of the image for the last place
  uint64_t Received() const { return received_; }  // bytes of the places that have arrived
  bool Complete() const { return received_ == imageLength_; }
  uint32_t PlaceCount() const { return static_cast<uint32_t>(arrived_.size()); }

 private:
  uint32_t imageLength_;
  uint64_t received_ = 0;
  std::vector<bool> arrived_;
};

// The packeted form's percentage: received * 100 / T in 64 bits, truncated, never above 100; 0 for T = 0.
// Dividing by T / 100 instead would divide by zero for an image under 100 bytes and, for sizes that are not a
// multiple of 100, could show 100% long before the last packet; this form shows 100 only when all has come.
int PacketedDumpPercent(uint64_t received, uint32_t imageLength);

// The plain form updates its bar at every step-th byte of the N + 4 it reads: (N + 103) / 100, never 0.
uint64_t PlainDumpStep(uint32_t imageLength);

// Bytes of the dump buffer: the image and the 4 bytes after it. False when that does not fit in 32 bits.
bool DumpBufferSize(uint32_t imageLength, uint32_t& size);

}  // namespace torvel
