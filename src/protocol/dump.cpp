#include "protocol/dump.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#include "image/bytes.h"
#include "image/crc.h"
#include "link/time_source.h"
#include "protocol/command.h"
#include "protocol/dump_packet.h"

namespace torvel {

namespace {

constexpr int kPlainDrainPiece = 4;
constexpr int kPlainByteWaitMs = 100000;   // each image byte of the plain form
constexpr int kLengthWaitMs = 100000;      // the packeted form's image length after its 100 ms pause
constexpr int kLengthPauseMs = 100;
constexpr int kChecksumPauseMs = 10;       // before a data packet's CRC
constexpr uint32_t kReadPiece = 4096;      // most taken from the port in one read

// Reads n bytes, each within perByteMs of the one before: the receiver's pace is what is timed, as if the
// bytes were awaited one at a time, but whatever is already queued is taken in one read. Returns how many
// came: fewer than n after a byte that did not come or a stop request.
uint32_t ReadPacedBytes(CSerialLink& link, uint8_t* dst, uint32_t n, int perByteMs) {
  uint32_t got = 0;
  while (got < n && !link.StopRequested()) {
    const int want = static_cast<int>(std::min(n - got, kReadPiece));
    int k = link.Read(dst + got, want);
    if (k <= 0) {
      if (link.ReadWait(dst + got, 1, perByteMs) != WaitResult::Data) break;
      k = 1;
    }
    got += static_cast<uint32_t>(k);
  }
  return got;
}

// Reads n bytes that are not kept (a packet that has no place in the image), in pieces. False as above.
bool SkipPacedBytes(CSerialLink& link, uint64_t n, int perByteMs) {
  std::array<uint8_t, kReadPiece> scratch;
  while (n > 0) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(n, kReadPiece));
    if (ReadPacedBytes(link, scratch.data(), piece, perByteMs) != piece) return false;
    n -= piece;
  }
  return true;
}

bool ReadBe32Paced(CSerialLink& link, uint32_t& value) {
  uint8_t bytes[4];
  if (ReadPacedBytes(link, bytes, 4, kReplyWaitMs) != 4) return false;
  value = ReadBe32(bytes);
  return true;
}

bool WriteByte(CSerialLink& link, uint8_t byte) { return link.Write(&byte, 1) == 1; }

// The dump buffer for an image of length bytes and the 4 bytes after it. False when it cannot be had.
bool AllocateDumpBuffer(DumpImage& image, uint32_t length) {
  uint32_t size = 0;
  if (!DumpBufferSize(length, size)) return false;
  try {
    image.buffer.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

bool DumpFlashPlain(CSerialLink& link, Frontend& ui, DumpImage& image) {
  link.Drain(kPlainDrainPiece);
  if (!SendPieces(link, {"dump\r"})) return false;

  uint8_t lengthBytes[4];
  if (link.ReadWait(lengthBytes, 4, kReplyWaitMs) != WaitResult::Data) return false;
  const uint32_t length = ReadBe32(lengthBytes);
  image.length = length;

  const bool haveBuffer = AllocateDumpBuffer(image, length);
  if (!WriteByte(link, haveBuffer ? kDumpGo : kDumpNoGo) || !haveBuffer) return false;

  // The image and its CRC, with the bar moved at every step-th byte.
  const uint64_t total = uint64_t{length} + 4;
  const uint64_t step = PlainDumpStep(length);
  uint64_t nextMark = 0;
  int percent = 0;
  uint64_t done = 0;
  while (done < total) {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(total - done, kReadPiece));
    const uint32_t got = ReadPacedBytes(link, image.buffer.data() + done, piece, kPlainByteWaitMs);
    for (; nextMark < done + got; nextMark += step) {
      if (link.StopRequested()) return false;
      ShowProgress(ui, Phase::Dump, percent++, std::min(nextMark, total), total);
    }
    done += got;
    if (got < piece) return false;
  }
  if (link.StopRequested()) return false;

  if (ReadBe32(image.buffer.data() + length) != Crc32Mpeg2(image.buffer.data(), length)) {
    ui.ShowMessage(BackupBox("Crc error!", kCaptionError, Icon::Warning));
    return false;
  }
  ShowProgress(ui, Phase::Dump, 100, total, total);
  return true;
}

namespace {

enum class CycleResult { Stored, Refused, Again, Failed };

using PacketBuffer = std::array<uint8_t, kDumpPacketMax + kPacketCrcSize>;

// Reads the packet that follows a packet header into packet. A packet that is not kept (it has no place in
// the image) is still read to its end, so that the next cycle starts in step with the receiver. Bad when a
// byte did not come (the reading stops there) or the packet is broken.
PacketKind ReadPacket(CSerialLink& link, PacketBuffer& packet, uint32_t length, bool keep) {
  uint32_t got = PacketHeadLength(length);
  if (ReadPacedBytes(link, packet.data(), got, kReplyWaitMs) != got) return PacketKind::Bad;
  PacketKind kind = ClassifyPacketHead(packet.data(), got, length);
  if (kind == PacketKind::Unsure) {
    const uint32_t rest = static_cast<uint32_t>(kBlankPacketSize) - got;
    if (ReadPacedBytes(link, packet.data() + got, rest, kReplyWaitMs) != rest) return PacketKind::Bad;
    got = static_cast<uint32_t>(kBlankPacketSize);
    kind = ClassifyPacketHead(packet.data(), got, length);
  }
  if (kind != PacketKind::Data) return kind;

  const uint64_t end = uint64_t{length} + kPacketCrcSize;
  if (!keep) return SkipPacedBytes(link, end - got, kReplyWaitMs) ? PacketKind::Data : PacketKind::Bad;
  if (got < length) {
    const uint32_t rest = length - got;
    if (ReadPacedBytes(link, packet.data() + got, rest, kReplyWaitMs) != rest) return PacketKind::Bad;
    got = length;
    SleepMs(kChecksumPauseMs);
  }
  const uint32_t rest = static_cast<uint32_t>(end - got);
  if (ReadPacedBytes(link, packet.data() + got, rest, kReplyWaitMs) != rest) return PacketKind::Bad;
  return DataPacketIntact(packet.data(), length) ? PacketKind::Data : PacketKind::Bad;
}

// One packet cycle of "dump 0 0": asks for the next packet, reads it and answers it. Its bytes are stored
// only when it is intact and fills exactly its place.
CycleResult RunPacketCycle(CSerialLink& link, DumpImage& image, DumpPlaces& places, bool protocolMarker) {
  PacketBuffer packet{};
  if (!WriteByte(link, kDumpNext)) return CycleResult::Failed;

  uint32_t number = 0, length = 0;
  if (!ReadBe32Paced(link, number) || !ReadBe32Paced(link, length)) return CycleResult::Failed;
  if (protocolMarker) {
    uint32_t numberCheck = 0, lengthCheck = 0;
    if (!ReadBe32Paced(link, numberCheck) || !ReadBe32Paced(link, lengthCheck)) return CycleResult::Failed;
    const bool hold = DumpCheckWordsHold(number, length, numberCheck, lengthCheck);
    if (!WriteByte(link, hold ? kDumpCheckGood : kDumpCheckWrong)) return CycleResult::Failed;
    if (!hold) return CycleResult::Again;
  }

  const bool fits = places.Fits(number, length);
  const PacketKind kind = ReadPacket(link, packet, length, fits);
  // A receiver that stopped answering in the middle of a packet will not answer our status either.
  if (link.StopRequested() || link.ReceiverSilent()) return CycleResult::Failed;

  const bool accepted = fits && (kind == PacketKind::Data || kind == PacketKind::Blank);
  if (accepted) {
    if (kind == PacketKind::Blank) std::fill_n(packet.begin(), length, uint8_t{0xFF});
    std::memcpy(image.buffer.data() + uint64_t{number} * kDumpPacketMax, packet.data(), length);
    places.Mark(number);
  }
  const auto status = BuildDumpStatus(accepted, number);
  if (link.Write(status.data(), static_cast<int>(status.size())) != static_cast<int>(status.size())) {
    return CycleResult::Failed;
  }
  return accepted ? CycleResult::Stored : CycleResult::Refused;
}

}  // namespace

bool DumpFlashPacketed(CSerialLink& link, Frontend& ui, DumpImage& image, bool protocolMarker) {
  link.Drain(kDrainPiece);
  if (!SendPieces(link, {"dump 0 0\r"})) return false;
  SleepMs(kLengthPauseMs);

  uint8_t lengthBytes[4];
  if (link.ReadWait(lengthBytes, 4, kLengthWaitMs) != WaitResult::Data) return false;
  const uint32_t length = ReadBe32(lengthBytes);
  image.length = length;
  if (!AllocateDumpBuffer(image, length)) return false;
  link.Drain(kDrainPiece);

  DumpPlaces places(length);
  int shown = 0;
  while (!places.Complete()) {
    if (link.StopRequested()) return false;
    const CycleResult result = RunPacketCycle(link, image, places, protocolMarker);
    if (result == CycleResult::Failed) return false;
    if (result != CycleResult::Stored) continue;
    const int percent = PacketedDumpPercent(places.Received(), length);
    if (percent != shown && !link.StopRequested()) {
      shown = percent;
      ShowProgress(ui, Phase::Dump, percent, std::min<uint64_t>(places.Received(), length), length);
    }
  }
  return !link.StopRequested();
}

bool DumpFlash(CSerialLink& link, Frontend& ui, TransferFormat format, bool protocolMarker, DumpImage& image) {
  const bool dumped = format == TransferFormat::Plain ? DumpFlashPlain(link, ui, image)
                                          : DumpFlashPacketed(link, ui, image, protocolMarker);
  return dumped && image.buffer.size() >= image.length;
}

}  // namespace torvel
