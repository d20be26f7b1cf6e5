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
constexpr int kPauseBeforeCommandMs = 100;  // after the drain, so that a reply still on its way is not mixed in
constexpr int kPauseAfterWordMs = 500;      // the boot loader sends the rest of its reply after a moment
constexpr int kPauseBeforeChecksumMs = 300; // the same before the checksum
// A reply that came wrong or stopped short is asked for again, at most this many times in all: the query only
// reads, so asking again changes nothing in the receiver.
constexpr int kInfoTries = 3;
constexpr int kQuietBeforeAskingAgainMs = 100;  // the rest of a broken reply has come by then

// The plain lines beside the terse texts: what part of the exchange was missing.
constexpr char kNoEcho[] = "The receiver did not echo the information query (\"version -r\") byte for byte.";
constexpr char kNoFirstWord[] =
    "The receiver did not answer the information query: the first 2 bytes of its reply did not come.";
constexpr char kNoLength[] =
    "The receiver's reply to the information query stopped after its protocol version: the 2 bytes of its "
    "length did not come.";
constexpr char kNoBody[] =
    "The receiver's reply to the information query stopped in its body (flash type and chunk table).";
constexpr char kNoChecksum[] =
    "The receiver's reply to the information query stopped before its end: the 4 bytes of its checksum did "
    "not come.";

// How one try at the reply ended.
struct Try {
  enum class End { Ok, Failed, AskAgain } end = End::Ok;
  const char* failure = nullptr;  // the text shown when this try is the last
  const char* plain = nullptr;    // the plain line shown below a terse failure text
  bool checksumBox = false;       // the failure is the window's checksum box, not the application's
};

Try Ok() { return {}; }
Try Failed(const char* text, const char* plain) { return {Try::End::Failed, text, plain, false}; }
Try FailedInfo() { return {Try::End::Failed, kInfoChecksumError, nullptr, true}; }
// The reply began and then stopped: a noisy line lost a byte, so asking again may well bring it whole.
Try StoppedShort(int got, const char* text, const char* plain) {
  return {got > 0 ? Try::End::AskAgain : Try::End::Failed, text, plain, false};
}

// The piece's bytes, or how many of them came.
WaitResult ReadPiece(CSerialLink& link, uint8_t* bytes, int n, int& got) {
  return link.ReadWait(bytes, n, kReplyWaitMs, &got);
}

// One question and its reply.
Try AskOnce(CSerialLink& link, const InfoQueryForm& form, TransferSettings& transfer, ReceiverInfo& receiver,
            InfoQueryResult& result) {
  link.Drain(kInfoDrainPiece);
  SleepMs(kPauseBeforeCommandMs);
  if (!link.SendEchoedTimed(kVersionCommand, kEchoTries))
    return Failed(form.commandFailed, form.terse ? kNoEcho : nullptr);
  SleepMs(form.pauseAfterCommandMs);

  uint8_t wordBytes[2] = {0, 0};
  int got = 0;
  // A reply that never began is not asked for again: the receiver is not answering.
  if (ReadPiece(link, wordBytes, 2, got) != WaitResult::Data) return StoppedShort(got, form.wordMissing, form.terse ? kNoFirstWord : nullptr);
  const uint16_t word = ReadBe16(wordBytes);
  const InfoWord first = ReadInfoWord(word);
  SleepMs(kPauseAfterWordMs);

  if (form.connect) transfer.zip = word >= kZipMarkerMin;
  uint32_t length = word;
  if (first.marker) {
    uint8_t lengthBytes[2] = {0, 0};
    if (ReadPiece(link, lengthBytes, 2, got) != WaitResult::Data) return StoppedShort(1, "failed 2", kNoLength);
    length = ReadBe16(lengthBytes);
    SleepMs(kPauseAfterWordMs);
    transfer.transferFormat = TransferFormat::Packeted;
  }
  result.versionKnown = true;
  result.first = first;

  // The reply buffer holds 6400 bytes and rawHeaders 16 records: a longer reply is refused unread.
  if (!InfoBodyLengthAcceptable(length)) return FailedInfo();
  std::vector<uint8_t> body(kInfoBodyMax, 0);
  if (ReadPiece(link, body.data(), static_cast<int>(length), got) != WaitResult::Data)
    return StoppedShort(1, "failed 3", kNoBody);
  SleepMs(kPauseBeforeChecksumMs);
  uint8_t crc[4] = {0, 0, 0, 0};
  if (ReadPiece(link, crc, 4, got) != WaitResult::Data) return StoppedShort(1, "failed 4", kNoChecksum);

  switch (DecodeInfoBody(body.data(), length, ReadBe32(crc), form.connect, receiver,
                         form.connect ? &result.firstChunkVersion : nullptr)) {
    case InfoBodyResult::Ok: return Ok();
    case InfoBodyResult::BadChecksum: return {Try::End::AskAgain, kInfoChecksumError, nullptr, true};
    case InfoBodyResult::OutOfLimits: break;
  }
  return FailedInfo();
}

}  // namespace

bool QueryReceiverInfo(CSerialLink& link, Frontend& ui, const InfoQueryForm& form, TransferSettings& transfer,
                       ReceiverInfo& receiver, InfoQueryResult& result) {
  for (int tries = 1;; ++tries) {
    const Try t = AskOnce(link, form, transfer, receiver, result);
    if (t.end == Try::End::Ok) return true;
    if (t.end == Try::End::Failed || tries == kInfoTries || link.StopRequested() || link.DeviceGone()) {
      if (t.checksumBox) {
        ui.ShowMessage(Message{form.owner, t.failure, kCaptionError, Icon::None});
      } else {
        ui.ShowMessage(AppBox(t.plain != nullptr ? std::string(t.failure) + "\n" + t.plain : t.failure));
      }
      return false;
    }
    // Whatever is left of the broken reply goes first; a silence it ended in is over once we ask again.
    WaitForQuiet(link, kQuietBeforeAskingAgainMs);
    link.ClearSilent();
  }
}

}  // namespace torvel
