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

// What tells the wizard's form and the backup's form apart.
struct QueryForm {
  bool wizard;
  const char* commandFailed;  // the command's echo failed
  const char* wordMissing;    // the first word did not come
  int pauseAfterCommandMs;    // the boot loader needs a moment before its reply starts
  BoxOwner owner;             // of the checksum box
};

constexpr QueryForm kWizardForm{true, "failed 1", "failed 2", 1000, BoxOwner::Wizard};
constexpr QueryForm kBackupForm{false, "send command of version failed", "read length version buffer failed", 500,
                                BoxOwner::Backup};

int Fail(Frontend& ui, const char* text) {
  ui.ShowMessage(AppBox(text));
  return 0;
}

int FailInfo(Frontend& ui, const QueryForm& form) {
  ui.ShowMessage(Message{form.owner, kInfoChecksumError, kCaptionError, Icon::None});
  return 0;
}

bool ReadWord(CSerialLink& link, uint16_t& word) {
  uint8_t bytes[2] = {0, 0};
  if (link.ReadWait(bytes, 2, kReplyWaitMs) != 1) return false;
  word = ReadBe16(bytes);
  return true;
}

int RunQuery(CSerialLink& link, Frontend& ui, const QueryForm& form, TransferSettings& transfer,
             ReceiverInfo& receiver, FirstChunkVersion* firstChunkVersion, bool* protocolVersion) {
  link.Drain(kInfoDrainPiece);
  SleepMs(100);
  if (link.SendEchoedTimed(kVersionCommand, kEchoTries) != 1) return Fail(ui, form.commandFailed);
  SleepMs(form.pauseAfterCommandMs);

  std::vector<uint8_t> body(kInfoBodyMax, 0);
  uint16_t word = 0;
  if (!ReadWord(link, word)) return Fail(ui, form.wordMissing);
  const InfoWord first = ReadInfoWord(word);
  SleepMs(500);

  if (form.wizard) {
    transfer.zip = word >= kZipMarkerMin ? 1 : 0;
  } else if (protocolVersion != nullptr) {
    *protocolVersion = first.marker;
  }
  uint32_t length = word;
  if (first.marker) {
    uint16_t second = 0;
    if (!ReadWord(link, second)) return Fail(ui, "failed 2");
    length = second;
    SleepMs(500);
    transfer.transferFormat = 2;
  }
  if (form.wizard) ui.SetTitle(InfoTitle(first));

  // The reply buffer holds 6400 bytes and rawHeaders 16 records: a longer reply is refused unread.
  if (!InfoBodyLengthAcceptable(length)) return FailInfo(ui, form);
  if (link.ReadWait(body.data(), static_cast<int>(length), kReplyWaitMs) != 1) return Fail(ui, "failed 3");
  SleepMs(300);
  uint8_t crc[4] = {0, 0, 0, 0};
  if (link.ReadWait(crc, 4, kReplyWaitMs) != 1) return Fail(ui, "failed 4");

  if (DecodeInfoBody(body.data(), length, ReadBe32(crc), form.wizard, receiver, firstChunkVersion) !=
      InfoBodyResult::Ok)
    return FailInfo(ui, form);
  return 1;
}

}  // namespace

int VersionQuery(CSerialLink& link, Frontend& ui, TransferSettings& transfer, ReceiverInfo& receiver,
                 FirstChunkVersion& firstChunkVersion) {
  return RunQuery(link, ui, kWizardForm, transfer, receiver, &firstChunkVersion, nullptr);
}

int VersionQueryBackup(CSerialLink& link, Frontend& ui, TransferSettings& transfer, ReceiverInfo& receiver,
                       bool& protocolVersion) {
  return RunQuery(link, ui, kBackupForm, transfer, receiver, nullptr, &protocolVersion);
}

}  // namespace torvel
