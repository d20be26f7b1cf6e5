#include "protocol/version_query.h"

#include <vector>

#include "image/bytes.h"
#include "link/time_source.h"
#include "protocol/command.h"
#include "protocol/info_reply.h"

namespace torvel {

namespace {

constexpr char kVersionCommand[] = "version -r\r";
constexpr char kInfoChecksumError[] = "STB information transfer error";
constexpr int kInfoDrainPiece = 128;

bool Fail(Frontend& ui, const char* text) {
  ui.ShowMessage(AppBox(text));
  return false;
}

bool FailInfo(Frontend& ui, const InfoQueryForm& form) {
  ui.ShowMessage(Message{form.owner, kInfoChecksumError, kCaptionError, Icon::None});
  return false;
}

bool ReadWord(CSerialLink& link, uint16_t& word) {
  uint8_t bytes[2] = {0, 0};
  if (link.ReadWait(bytes, 2, kReplyWaitMs) != WaitResult::Data) return false;
  word = ReadBe16(bytes);
  return true;
}

}  // namespace

bool QueryReceiverInfo(CSerialLink& link, Frontend& ui, const InfoQueryForm& form, TransferSettings& transfer,
                       ReceiverInfo& receiver, InfoQueryResult& result) {
  link.Drain(kInfoDrainPiece);
  SleepMs(100);
  if (!link.SendEchoedTimed(kVersionCommand, kEchoTries)) return Fail(ui, form.commandFailed);
  SleepMs(form.pauseAfterCommandMs);

  std::vector<uint8_t> body(kInfoBodyMax, 0);
  uint16_t word = 0;
  if (!ReadWord(link, word)) return Fail(ui, form.wordMissing);
  const InfoWord first = ReadInfoWord(word);
  SleepMs(500);

  if (form.connect) transfer.zip = word >= kZipMarkerMin ? 1 : 0;
  uint32_t length = word;
  if (first.marker) {
    uint16_t second = 0;
    if (!ReadWord(link, second)) return Fail(ui, "failed 2");
    length = second;
    SleepMs(500);
    transfer.transferFormat = 2;
  }
  result.versionKnown = true;
  result.first = first;

  // The reply buffer holds 6400 bytes and rawHeaders 16 records: a longer reply is refused unread.
  if (!InfoBodyLengthAcceptable(length)) return FailInfo(ui, form);
  if (link.ReadWait(body.data(), static_cast<int>(length), kReplyWaitMs) != WaitResult::Data)
    return Fail(ui, "failed 3");
  SleepMs(300);
  uint8_t crc[4] = {0, 0, 0, 0};
  if (link.ReadWait(crc, 4, kReplyWaitMs) != WaitResult::Data) return Fail(ui, "failed 4");

  if (DecodeInfoBody(body.data(), length, ReadBe32(crc), form.connect, receiver,
                     form.connect ? &result.firstChunkVersion : nullptr) != InfoBodyResult::Ok)
    return FailInfo(ui, form);
  return true;
}

}  // namespace torvel
