#include "protocol/flash_commands.h"

#include <algorithm>

#include "link/time_source.h"
#include "protocol/burn_report.h"
#include "protocol/command.h"

namespace torvel {

namespace {

constexpr int kFlagWaitMs = 2000000;   // a large flash may burn for many minutes between two reports
constexpr int kReportWaitMs = 100000;  // the rest of a report follows its flag at once
constexpr int kMovePauseMs = 100;         // after "move", before its 'O': the chunk is copied within memory first
constexpr int kBurnSettlePauseMs = 500;   // before "burn", and after its 'O' before the first report: the
                                          // receiver gets ready to erase, then starts
constexpr int kBurnReplyPauseMs = 10;     // between the command's last echo and its 'O'

// The receiver counts in KiB against burnBytes (a count that may be negative or overrun in a broken report).
std::string ShowBurnProgress(Frontend& ui, int percent, int32_t burnt, int32_t burnBytes) {
  const uint64_t total = burnBytes > 0 ? static_cast<uint64_t>(burnBytes) : 0;
  const uint64_t done = burnt > 0 ? std::min<uint64_t>(static_cast<uint64_t>(burnt), total) : 0;
  return ShowProgress(ui, Phase::Burn, percent, done, total);
}

}  // namespace

bool SetFlashAddress(CSerialLink& link, Frontend& ui, uint32_t address) {
  const std::string command = "address " + Decimal(address) + "\r";
  link.Drain(kDrainPiece);
  if (link.SendEchoedTimed(command, kEchoTries) != 1) {
    ui.ShowMessage(ErrorBox("Send flash address failed"));
    return false;
  }
  uint8_t reply = 0;
  return ReadReplyByte(link, reply) && reply == kReplyOk;
}

bool MoveChunk(CSerialLink& link, const ReceiverInfo& receiver, int chunkIndex, uint32_t value) {
  if (chunkIndex < 0 || static_cast<size_t>(chunkIndex) >= receiver.chunks.size()) return false;
  const uint32_t id = receiver.chunks[static_cast<size_t>(chunkIndex)].id;
  link.Drain(kDrainPiece);
  if (!SendPieces(link, {"move", " ", Decimal(id), " ", Decimal(value), "\r"})) return false;
  SleepMs(kMovePauseMs);
  uint8_t reply = 0;
  return ReadReplyByte(link, reply) && reply == kReplyOk;
}

bool BurnFlash(CSerialLink& link, Frontend& ui, int32_t burnBytes) {
  link.Drain(kDrainPiece);
  SleepMs(kBurnSettlePauseMs);
  if (link.SendEchoedTimed("burn\r", kEchoTries) != 1) {
    ui.ShowMessage(ErrorBox("Send burn Flash command failed!"));
    return false;
  }
  SleepMs(kBurnReplyPauseMs);
  uint8_t reply = 0;
  if (!ReadReplyByte(link, reply)) {
    ui.ShowMessage(ErrorBox("No return data!"));
    return false;
  }
  if (reply != kReplyOk) {
    ui.ShowMessage(ErrorBox("Burn Address or memory error!"));
    return false;
  }
  SleepMs(kBurnSettlePauseMs);

  BurnReportStream stream(burnBytes);
  std::string lastPercent;  // the last "N%" reported: the headline of the boxes of a broken report stream
  for (;;) {
    // Exactly the rest of the current report, so a report ends with the last byte read.
    uint8_t bytes[8] = {};
    const int n = stream.Needed();
    const bool flag = stream.AwaitingFlag();
    if (link.ReadWait(bytes, n, flag ? kFlagWaitMs : kReportWaitMs) != WaitResult::Data) {
      if (flag)
        ui.ShowMessage(HeadlineBox(lastPercent, "Burn Error: Read flag error!"));
      else if (stream.Flag() == kBurnProgress)
        ui.ShowMessage(HeadlineBox(lastPercent, "Burn Error: Read burn length error!"));
      return false;
    }
    BurnReportStream::Event event = BurnReportStream::Event::None;
    for (int i = 0; i < n; ++i) event = stream.Feed(bytes[i]);
    switch (event) {
      case BurnReportStream::Event::None:
        break;
      case BurnReportStream::Event::Refresh:
        lastPercent = ShowBurnProgress(ui, stream.Percent(), stream.BurntBytes(), burnBytes);
        break;
      case BurnReportStream::Event::Finished:
        ShowBurnProgress(ui, 100, burnBytes, burnBytes);
        return true;
      case BurnReportStream::Event::Failed:
        ui.ShowMessage(ErrorBox("Burn Flash error, error address:" + stream.ErrorAddress()));
        return false;
    }
  }
}

bool Burn(CSerialLink& link, Frontend& ui, int32_t burnBytes) {
  if (BurnFlash(link, ui, burnBytes)) return true;
  ui.ShowMessage(AppBox("burn error!"));
  return false;
}

}  // namespace torvel
