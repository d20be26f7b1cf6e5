#include "protocol/raw_transfer.h"

#include <vector>

#include "link/time_source.h"
#include "protocol/command.h"

namespace torvel {

namespace {

constexpr int kPiecePauseMs = 10;   // between the pieces of the command line and before each reply
constexpr int kStreamPauseMs = 100; // after the receiver took the command, before the first block
constexpr int kMaxTriesPerBlock = 2;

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
      // A stop (Ctrl-C, Cancel) ends the wait too: then no data was due, and the stop says what happened.
      if (!link.StopRequested()) ui.ShowMessage(AppBox("Read No Data!"));
      return false;
    }
    if (reply == kReplyOk) {
      sent += n;
      errors = 0;
      ShowProgress(ui, Phase::Transfer, static_cast<int>(PercentOf(sent, total)), sent, total);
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

bool TransferRaw(CSerialLink& link, Frontend& ui, const PreparedImage& image) {
  const uint32_t length = static_cast<uint32_t>(image.data.size());
  if (!AnnounceStream(link, image.zipped, image.uncompressed, length)) return false;
  SleepMs(kStreamPauseMs);
  return SendStream(link, ui, image.data);
}

}  // namespace torvel
