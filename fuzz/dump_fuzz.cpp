// Whatever a receiver sends during a flash dump, fed through the pure packet checks and the place bookkeeping
// in the order the PC's packet cycle reads it. The image buffer is exactly the size the dump allocates, so an
// accepted packet that lands outside its place is an overrun the sanitizer reports.
//
// Input: byte 0 selects the form (bit 0: packeted) and the check words (bit 1); then the announced length
// (4 bytes, kept below 64 KiB so a run stays short); then, for the packeted form, packets one after another:
// number and length (4 bytes each), with check words their two checks, and then the packet's bytes as they
// come (12 bytes or fewer first, then the rest of a data packet and its CRC).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "image/bytes.h"
#include "image/crc.h"
#include "protocol/dump_packet.h"

namespace {

using torvel::fuzz::Input;
using torvel::PacketKind;

constexpr uint32_t kLengthMask = 0xFFFF;
constexpr size_t kPacketBuffer = torvel::kDumpPacketMax + torvel::kPacketCrcSize;

void PlainForm(uint32_t length) {
  uint32_t size = 0;
  if (torvel::DumpBufferSize(length, size)) FUZZ_CHECK(size == length + 4);
  // The bar moves at every step-th byte of the N + 4 read: 0 up to at most 99 before the CRC is checked.
  const uint64_t step = torvel::PlainDumpStep(length);
  FUZZ_CHECK(step > 0);
  const uint64_t marks = (uint64_t{length} + 4 + step - 1) / step;
  FUZZ_CHECK(marks >= 1 && marks <= 100);
}

// The packet as the PC reads it: a head of PacketHeadLength bytes, on to 12 when that is unsure, then the
// rest of a data packet. Bad when the input ends first.
PacketKind ReadPacket(Input& in, std::vector<uint8_t>& packet, uint32_t length, bool keep) {
  uint32_t head = torvel::PacketHeadLength(length);
  FUZZ_CHECK(head <= torvel::kBlankPacketSize && head <= uint64_t{length} + torvel::kPacketCrcSize);
  size_t got = 0;
  const uint8_t* bytes = in.Take(head, got);
  if (got != head) return PacketKind::Bad;
  std::memcpy(packet.data(), bytes, got);
  PacketKind kind = torvel::ClassifyPacketHead(packet.data(), head, length);
  if (kind == PacketKind::Unsure) {
    FUZZ_CHECK(head < torvel::kBlankPacketSize);
    const size_t rest = torvel::kBlankPacketSize - head;
    bytes = in.Take(rest, got);
    if (got != rest) return PacketKind::Bad;
    std::memcpy(packet.data() + head, bytes, got);
    head = static_cast<uint32_t>(torvel::kBlankPacketSize);
    kind = torvel::ClassifyPacketHead(packet.data(), head, length);
    FUZZ_CHECK(kind != PacketKind::Unsure);
  }
  if (kind != PacketKind::Data) return kind;
  const uint64_t end = uint64_t{length} + torvel::kPacketCrcSize;
  if (!keep) {
    // Skipped to its end; a length beyond the input simply runs out.
    const uint64_t rest = end - head;
    in.Take(static_cast<size_t>(std::min<uint64_t>(rest, in.Left())), got);
    return got == rest ? PacketKind::Data : PacketKind::Bad;
  }
  FUZZ_CHECK(end <= packet.size());
  const size_t rest = static_cast<size_t>(end - head);
  bytes = in.Take(rest, got);
  if (got != rest) return PacketKind::Bad;
  std::memcpy(packet.data() + head, bytes, got);
  return torvel::DataPacketIntact(packet.data(), length) ? PacketKind::Data : PacketKind::Bad;
}

void PacketedForm(Input& in, uint32_t length, bool checkWords) {
  uint32_t size = 0;
  FUZZ_CHECK(torvel::DumpBufferSize(length, size));
  // Its own allocation, exactly as large as the dump's, so the sanitizer sees any write past it.
  std::vector<uint8_t> image(size);
  std::vector<bool> written((length + torvel::kDumpPacketMax - 1) / torvel::kDumpPacketMax, false);
  torvel::DumpPlaces places(length);
  FUZZ_CHECK(places.PlaceCount() == written.size());

  while (!places.Complete() && in.Left() >= 8) {
    const uint32_t number = in.Be32();
    const uint32_t packetLength = in.Be32();
    if (checkWords) {
      const uint32_t numberCheck = in.Be32(), lengthCheck = in.Be32();
      const bool hold = torvel::DumpCheckWordsHold(number, packetLength, numberCheck, lengthCheck);
      FUZZ_CHECK(hold == (numberCheck == torvel::DumpCheckWord(number) &&
                          lengthCheck == torvel::DumpCheckWord(packetLength)));
      if (!hold) continue;
    }
    const bool fits = places.Fits(number, packetLength);
    if (fits) {
      FUZZ_CHECK(number < places.PlaceCount() && packetLength == places.PlaceLength(number));
      FUZZ_CHECK(packetLength <= torvel::kDumpPacketMax && packetLength > 0);
      FUZZ_CHECK(uint64_t{number} * torvel::kDumpPacketMax + packetLength <= length);
    }
    std::vector<uint8_t> packet(kPacketBuffer, 0);
    const PacketKind kind = ReadPacket(in, packet, packetLength, fits);
    const bool accepted = fits && (kind == PacketKind::Data || kind == PacketKind::Blank);
    if (accepted) {
      if (kind == PacketKind::Blank) std::fill_n(packet.begin(), packetLength, uint8_t{0xFF});
      std::memcpy(image.data() + uint64_t{number} * torvel::kDumpPacketMax, packet.data(), packetLength);
      const uint64_t before = places.Received();
      places.Mark(number);
      FUZZ_CHECK(places.Received() == before + (written[number] ? 0 : packetLength));
      written[number] = true;
    }
    const auto status = torvel::BuildDumpStatus(accepted, number);
    FUZZ_CHECK(status[0] == (accepted ? torvel::kDumpAccepted : torvel::kDumpRefused));
    FUZZ_CHECK(torvel::ReadBe32(status.data() + 1) == number);
    FUZZ_CHECK(torvel::Crc32Mpeg2(status.data(), 5) == torvel::ReadBe32(status.data() + 5));

    FUZZ_CHECK(places.Received() <= length);
    const int percent = torvel::PacketedDumpPercent(places.Received(), length);
    FUZZ_CHECK(percent >= 0 && percent <= 100);
  }
  // Complete only when every place has come: a repeated packet never stands in for a missing one.
  const bool all = std::all_of(written.begin(), written.end(), [](bool w) { return w; });
  FUZZ_CHECK(places.Complete() == all);
  if (places.Complete()) FUZZ_CHECK(torvel::PacketedDumpPercent(places.Received(), length) == (length ? 100 : 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const uint8_t form = in.Byte();
  const uint32_t announced = in.Be32();
  // The sizes and the percentage of any announced length, then a run short enough to keep the fuzzer fast.
  PlainForm(announced);
  uint32_t any = 0;
  FUZZ_CHECK(torvel::DumpBufferSize(announced, any) == (announced <= 0xFFFFFFFBu));
  const uint32_t length = announced & kLengthMask;
  if (form & 1) PacketedForm(in, length, (form & 2) != 0);
  return 0;
}
