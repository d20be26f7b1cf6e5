#include "protocol/transfer.h"

#include <exception>
#include <fstream>
#include <memory>
#include <new>

#include "image/bytes.h"
#include "image/crc.h"
#include "image/file_length.h"
#include "image/whole_image.h"
#include "link/time_source.h"
#include "protocol/command.h"
#include "protocol/flash_commands.h"

namespace torvel {

namespace {

constexpr char kPacketHeaderFailed[] = "Send Packet Header Failed!\n";

constexpr uint32_t kLengthField = 4;  // header bytes 4..7
constexpr uint32_t kCrcField = 12;    // header bytes 12..15

constexpr int kPacketReplyWaitMs = 100000;  // 'C' after a packet header, 'O' after its data
constexpr int kPacketAckWaitMs = 1500000;   // the numbered acknowledgement after 'O'
constexpr int kStaleBatch = 50;
constexpr int kStaleWaitMs = 150;           // stale input still arriving comes well within this
constexpr uint8_t kPacketStart = 'H';
constexpr uint8_t kPacketReady = 'C';
constexpr int kPlainRetries = 2;            // "E" twice in a row for one block ends the chunk
// The boot loader's pace in the packeted form: it takes a command line piece by piece, sets up its memory
// after the command, and checks a packet's data against its CRC before it answers.
constexpr int kPacketPiecePauseMs = 10;     // between the pieces of the command line
constexpr int kPacketStartPauseMs = 100;    // after the command line, before the first packet
constexpr int kPacketCheckPauseMs = 20;     // after a packet's data and CRC, before its reply is read
// The same in the plain form, which it paces more slowly.
constexpr int kPlainCommandPauseMs = 20;    // before the command line, between its pieces and before its 'O'
constexpr int kPlainBlockPauseMs = 50;      // after a block, after its CRC, and after its 'O'

// A block refused or left unanswered this many times in a row ends the chunk: a receiver that takes none of
// ten tries will not take the eleventh, and the user must not wait for ever.
constexpr int kPacketTriesPerBlock = 10;

enum class Format { Plain, Packeted };

using Buffer = std::unique_ptr<uint8_t[]>;

// Reads exactly n bytes at the stream's position.
bool ReadExactly(std::ifstream& file, uint8_t* out, uint64_t n) {
  if (n == 0) return true;
  // A stream that fails to read throws from inside the library whatever its exception mask says.
  try {
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(n));
  } catch (const std::exception&) {
    return false;
  }
  return static_cast<uint64_t>(file.gcount()) == n;
}

// A payload file gets the receiver's own header for the chunk; the length and crc fields are made to fit the
// file, except in the packeted form for a header that carries no checksum.
void CompleteHeader(uint8_t* buffer, uint64_t fileLength, Format format) {
  if (format == Format::Packeted && ReadBe32(buffer + kCrcField) == kNcrc) return;
  const uint32_t covered = static_cast<uint32_t>(fileLength) + (kChunkHeaderSize - kCoveredStart);
  WriteBe32(buffer + kLengthField, covered);
  WriteBe32(buffer + kCrcField, Crc32Mpeg2(buffer + kCoveredStart, covered));
}

// The byteCount bytes to send for the chunk, 0xFF wherever the file puts nothing; null after a message.
Buffer PrepareChunk(Frontend& ui, const ReceiverInfo& receiver, const ChunkSelection& row, int chunkIndex,
                    Format format) {
  Buffer buffer(new (std::nothrow) uint8_t[row.byteCount == 0 ? 1 : row.byteCount]);
  if (!buffer) {
    ui.ShowMessage(ErrorBox(kNotEnoughMemory));
    return nullptr;
  }
  std::fill(buffer.get(), buffer.get() + row.byteCount, uint8_t{0xFF});

  // Chosen as a regular file on page 2; whatever lies at the path now must still be one (a FIFO or a device
  // put in its place would be read without end).
  uint64_t length = 0;
  std::ifstream file;
  if (!row.path.empty() && OpenFileLength(row.path, length)) file.open(row.path, std::ios::binary);
  if (!file.is_open()) {
    ui.ShowMessage(ErrorBox(kCanNotOpenFile, Icon::Error));
    return nullptr;
  }
  if (row.headerInFile) {
    file.seekg(row.fileOffset);
    if (!file || !ReadExactly(file, buffer.get(), row.byteCount)) {
      ui.ShowMessage(ErrorBox(kReadFileError, Icon::Error));
      return nullptr;
    }
    return buffer;
  }

  file.seekg(0, std::ios::end);
  const std::streamoff end = file.tellg();
  const uint64_t fileLength = end > 0 ? static_cast<uint64_t>(end) : 0;
  // The header and the whole file must fit the chunk's slot; a longer file is refused, never cut.
  if (row.byteCount < kChunkHeaderSize || fileLength > row.byteCount - kChunkHeaderSize) {
    ui.ShowMessage(ErrorBox(kFileTooLargeForChunk, Icon::Error));
    return nullptr;
  }
  const auto& raw = receiver.rawHeaders[static_cast<size_t>(chunkIndex)];
  std::copy(raw.begin(), raw.end(), buffer.get());
  file.seekg(row.fileOffset);
  if (!file || !ReadExactly(file, buffer.get() + kChunkHeaderSize, fileLength)) {
    ui.ShowMessage(ErrorBox(kReadFileError, Icon::Error));
    return nullptr;
  }
  CompleteHeader(buffer.get(), fileLength, format);
  return buffer;
}

bool ValidChunk(const ReceiverInfo& receiver, int chunkIndex) {
  return chunkIndex >= 0 && static_cast<size_t>(chunkIndex) < receiver.chunks.size() &&
         chunkIndex < kMaxReceiverChunks;
}

void AddBurnBytes(DownloadCounters& counters, uint32_t byteCount) {
  counters.burnBytes = static_cast<int32_t>(static_cast<uint32_t>(counters.burnBytes) + byteCount);
}

// One accepted block: the bar runs once over all chosen chunks together.
void ReportBlock(Frontend& ui, DownloadCounters& counters, uint32_t n) {
  counters.sentBytes += n;
  ShowProgress(ui, Phase::Transfer, static_cast<int>(PercentOf(counters.sentBytes, counters.selectedBytes)),
               counters.sentBytes, counters.selectedBytes);
}

std::vector<std::string> TransferCommand(uint32_t byteCount) { return {"transfer", " ", Decimal(byteCount), "\r"}; }

// Packet header: 'H', the packet number and the CRC of its 4 bytes, each most significant byte first.
std::array<uint8_t, 9> PacketHeader(uint32_t number) {
  std::array<uint8_t, 9> header{};
  header[0] = kPacketStart;
  WriteBe32(&header[1], number);
  WriteBe32(&header[5], Crc32Mpeg2(&header[1], 4));
  return header;
}

// The 8 bytes after 'O': the packet number and the CRC of its 4 bytes.
bool AckMatches(const uint8_t* ack, uint32_t number) {
  return Crc32Mpeg2(ack, 4) == ReadBe32(ack + 4) && ReadBe32(ack) == number;
}

// Throws away whatever the receiver is still sending from a failed try: until a batch of 50 bytes no longer
// completes within 150 ms.
void DiscardStale(CSerialLink& link) {
  uint8_t scratch[kStaleBatch];
  while (link.ReadWait(scratch, kStaleBatch, kStaleWaitMs) == WaitResult::Data) {
  }
}

bool WriteAll(CSerialLink& link, const uint8_t* data, uint32_t n) {
  return link.Write(data, static_cast<int>(n)) == static_cast<int>(n);
}

}  // namespace

bool TransferChunkPacketed(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver,
                           const ChunkSelection& row, int chunkIndex, DownloadCounters& counters,
                           std::vector<uint8_t>* copy) {
  if (!ValidChunk(receiver, chunkIndex)) return false;
  AddBurnBytes(counters, row.byteCount);
  link.Drain(kDrainPiece);
  if (!SendPieces(link, TransferCommand(row.byteCount), kPacketPiecePauseMs)) return false;
  const Buffer buffer = PrepareChunk(ui, receiver, row, chunkIndex, Format::Packeted);
  if (!buffer) return false;
  SleepMs(kPacketStartPauseMs);

  uint32_t number = 0;
  for (uint32_t done = 0; done < row.byteCount;) {
    const uint32_t n = BlockLength(row.byteCount, done);
    const uint8_t* block = buffer.get() + done;
    const auto crc = CrcBytes(block, n);
    const auto header = PacketHeader(number);
    // A block is tried again up to ten times; a failed write, a stop, a device that has gone or a receiver
    // that stopped answering ends the chunk at once.
    for (int tries = 0;; ++tries) {
      if (link.StopRequested() || link.DeviceGone() || link.ReceiverSilent()) return false;
      if (tries == kPacketTriesPerBlock) return false;
      DiscardStale(link);
      if (!WriteAll(link, header.data(), header.size())) {
        if (!link.StopRequested()) ui.ShowMessage(AppBox(kPacketHeaderFailed));
        return false;
      }
      uint8_t reply = 0;
      if (!ReadReplyByte(link, reply, kPacketReplyWaitMs) || reply != kPacketReady) continue;
      if (!WriteAll(link, block, n) || !WriteAll(link, crc.data(), crc.size())) return false;
      SleepMs(kPacketCheckPauseMs);
      if (!ReadReplyByte(link, reply, kPacketReplyWaitMs) || reply != kReplyOk) continue;
      uint8_t ack[8];
      if (link.ReadWait(ack, 8, kPacketAckWaitMs) != WaitResult::Data || !AckMatches(ack, number)) continue;
      break;
    }
    ++number;
    done += n;
    ReportBlock(ui, counters, n);
  }
  if (copy != nullptr) copy->assign(buffer.get(), buffer.get() + row.byteCount);
  return true;
}

bool TransferChunkPlain(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver, const ChunkSelection& row,
                        int chunkIndex, DownloadCounters& counters, std::vector<uint8_t>* copy) {
  if (!ValidChunk(receiver, chunkIndex)) return false;
  AddBurnBytes(counters, row.byteCount);
  link.Drain(kDrainPiece);
  SleepMs(kPlainCommandPauseMs);
  if (!SendPieces(link, TransferCommand(row.byteCount), kPlainCommandPauseMs)) return false;
  SleepMs(kPlainCommandPauseMs);
  uint8_t reply = 0;
  if (!ReadReplyByte(link, reply) || reply != kReplyOk) return false;
  const Buffer buffer = PrepareChunk(ui, receiver, row, chunkIndex, Format::Plain);
  if (!buffer) return false;

  int errors = 0;
  uint32_t done = 0;
  while (done < row.byteCount && errors < kPlainRetries) {
    const uint32_t n = BlockLength(row.byteCount, done);
    const uint8_t* block = buffer.get() + done;
    const auto crc = CrcBytes(block, n);
    if (!WriteAll(link, block, n)) return false;
    SleepMs(kPlainBlockPauseMs);
    if (!WriteAll(link, crc.data(), crc.size())) return false;
    SleepMs(kPlainBlockPauseMs);
    if (!ReadReplyByte(link, reply)) return false;
    if (reply == kReplyOk) {
      errors = 0;
      done += n;
      ReportBlock(ui, counters, n);
      SleepMs(kPlainBlockPauseMs);
    } else if (reply == kReplyAgain) {
      ++errors;
    } else {
      return false;
    }
  }
  if (errors >= kPlainRetries) return false;
  if (copy != nullptr) copy->assign(buffer.get(), buffer.get() + row.byteCount);
  return true;
}

bool TransferSelected(CSerialLink& link, Frontend& ui, const ReceiverInfo& receiver,
                      const std::vector<ChunkSelection>& selection, TransferFormat format,
                      DownloadCounters& counters, FlashExpectation* sent) {
  counters.sentBytes = 0;
  uint64_t place = 0;  // where the chunk lands in the flash
  static const ChunkSelection kNoFile;
  for (size_t i = 0; i < receiver.chunks.size(); ++i) {
    const ChunkInfo& chunk = receiver.chunks[i];
    const int index = static_cast<int>(i);
    const ChunkSelection& row = i < selection.size() ? selection[i] : kNoFile;
    bool ok = false;
    if (row.Chosen()) {
      FlashRun run;
      run.address = static_cast<uint32_t>(place);
      std::vector<uint8_t>* copy = sent != nullptr ? &run.bytes : nullptr;
      ok = format == TransferFormat::Plain ? TransferChunkPlain(link, ui, receiver, row, index, counters, copy)
                               : TransferChunkPacketed(link, ui, receiver, row, index, counters, copy);
      if (ok && sent != nullptr) {
        sent->places.push_back(ChunkPlace{TextOf(chunk.name), run.address, row.byteCount});
        sent->runs.push_back(std::move(run));
      }
      place += row.byteCount;
    } else {
      // 0 moves the no-checksum chunk as its length + 16 bytes, the way an image carries it; every other
      // chunk keeps its whole slot (0 for the last: its length + 16 as well).
      const uint32_t value = chunk.id == kIdNoCrcChunk ? 0 : chunk.offset;
      ok = MoveChunk(link, receiver, index, value);
      place += value != 0 ? value : uint64_t{chunk.length} + kCoveredStart;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace torvel
