#include "protocol/raw_transfer.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "image/compress.h"
#include "image/file_length.h"
#include "link/time_source.h"
#include "protocol/command.h"

namespace torvel {

namespace {

constexpr int kPiecePauseMs = 10;   // between the pieces of the command line and before each reply
constexpr int kStreamPauseMs = 100; // after the receiver took the command, before the first block
constexpr int kMaxTriesPerBlock = 2;

// The whole file to send, read into memory. False after a wizard box.
bool ReadWholeFile(Frontend& ui, const std::string& path, std::vector<uint8_t>& data) {
  uint64_t length = 0;
  std::ifstream file;
  if (OpenFileLength(path, length)) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    ui.ShowMessage(ErrorBox(kCanNotOpenFile, Icon::Error));
    return false;
  }
  // The stream length travels as a 32-bit decimal: a larger file cannot be announced, let alone held.
  bool allocated = length <= std::numeric_limits<uint32_t>::max();
  if (allocated) {
    try {
      data.assign(static_cast<size_t>(length), 0);
    } catch (const std::bad_alloc&) {
      allocated = false;
    } catch (const std::length_error&) {
      allocated = false;
    }
  }
  if (!allocated) {
    ui.ShowMessage(ErrorBox(kNotEnoughMemory));
    return false;
  }
  if (!file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) {
    ui.ShowMessage(ErrorBox(kReadFileError, Icon::Error));
    return false;
  }
  return true;
}

// "transferraw L\r" or "transferraw -z U L\r", each piece echoed, 10 ms between pieces; then the receiver's
// 'O'. False with no message: the caller's "Download Failed!" is all the user needs.
bool AnnounceStream(CSerialLink& link, bool zipped, uint32_t uncompressed, uint32_t length) {
  std::vector<std::string> pieces;
  if (zipped) {
    pieces = {"transferraw -z", " ", Decimal(uncompressed), " ", Decimal(length), "\r"};
  } else {
    pieces = {"transferraw", " ", Decimal(length), "\r"};
  }
  link.Drain(kDrainPiece);
  if (!SendPieces(link, pieces, kPiecePauseMs)) return false;
  SleepMs(kPiecePauseMs);
  uint8_t reply = 0;
  return ReadReplyByte(link, reply) && reply == kReplyOk;
}

// The stream: blocks of up to 1024 bytes, each followed by its CRC and answered 'O' (next block) or 'E'
// (the same block again, once). False after an application box.
bool SendStream(CSerialLink& link, Frontend& ui, const std::vector<uint8_t>& data) {
  const uint32_t total = static_cast<uint32_t>(data.size());
  uint32_t sent = 0;
  int errors = 0;
  while (sent < total && errors < kMaxTriesPerBlock) {
    const uint32_t n = BlockLength(total, sent);
    const auto crc = CrcBytes(data.data() + sent, n);
    if (link.Write(data.data() + sent, static_cast<int>(n)) != static_cast<int>(n)) {
      ui.ShowMessage(AppBox("Send Data Error!"));
      return false;
    }
    if (link.Write(crc.data(), static_cast<int>(crc.size())) != static_cast<int>(crc.size())) {
      ui.ShowMessage(AppBox("Send CRC Error!"));
      return false;
    }
    SleepMs(kPiecePauseMs);
    uint8_t reply = 0;
    if (!ReadReplyByte(link, reply)) {
      ui.ShowMessage(AppBox("Read No Data!"));
      return false;
    }
    if (reply == kReplyOk) {
      sent += n;
      errors = 0;
      ShowPercent(ui, kIdRamProgress, kIdRamPercent, static_cast<int>(PercentOf(sent, total)));
    } else if (reply == kReplyAgain) {
      ++errors;
    } else {
      ui.ShowMessage(AppBox("Return is not recognize!"));
      return false;
    }
  }
  if (errors >= kMaxTriesPerBlock) {
    ui.ShowMessage(AppBox("Trans out of retry time!"));
    return false;
  }
  return true;
}

}  // namespace

bool TransferRaw(CSerialLink& link, Frontend& ui, const std::string& imagePath, bool includeBoot,
                 const ReceiverInfo& receiver, int32_t zip, DownloadCounters& counters) {
  std::string toSend = imagePath;
  std::vector<std::string> temporaries;  // removed after success only: a failed run leaves them to look at

  if (!includeBoot) {
    // The boot-loader slot is the receiver's, not the image's: without its chunk table there is no slot.
    if (receiver.chunks.empty()) {
      ui.ShowMessage(ErrorBox("STB has no chunk table, can not leave out the boot loader!", Icon::Error));
      return false;
    }
    std::string tmp;
    if (!StripBootChunk(ui, imagePath, receiver.chunks[0].offset, tmp)) return false;
    toSend = tmp;
    temporaries.push_back(tmp);
  }

  const bool zipped = zip != 0;
  uint32_t uncompressed = 0;
  if (zipped) {
    uncompressed = GetFileLength(toSend);
    const std::string compressed = toSend + ".7z";
    if (!CompressImage(ui, toSend, compressed)) return false;
    toSend = compressed;
    temporaries.push_back(compressed);
  }

  // Read before the command goes out, so that a file problem never leaves the receiver waiting for a stream.
  std::vector<uint8_t> data;
  if (!ReadWholeFile(ui, toSend, data)) return false;
  const uint32_t length = static_cast<uint32_t>(data.size());
  counters.burnBytes = static_cast<int32_t>(zipped ? uncompressed : length);

  if (!AnnounceStream(link, zipped, uncompressed, length)) return false;
  SleepMs(kStreamPauseMs);
  if (!SendStream(link, ui, data)) return false;

  for (const std::string& path : temporaries) std::remove(path.c_str());
  return true;
}

}  // namespace torvel
