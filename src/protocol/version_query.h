#pragma once
// "version -r\r": the receiver's protocol version, flash size and chunk table.
//
// Reply after the command's echo:
//   2 bytes  W, most significant first: the body length, or (W >= 0xB721) a protocol marker, version
//            (W - 0xB700) / 16 . (W - 0xB700) % 16, followed by
//   2 bytes  L, the body length (only after a marker)
//   L bytes  body: flash type code, info byte, then (L - 2) / 128 chunk headers; leftover bytes only count
//            for the checksum
//   4 bytes  CRC-32/MPEG-2 of the body, most significant first
#include <cstdint>
#include <string>

#include "frontend/frontend.h"
#include "image/settings.h"
#include "link/serial_link.h"
#include "protocol/info_reply.h"
#include "protocol/receiver_info.h"

namespace torvel {

constexpr char kToolTitle[] = "Torvel Tool Version:1.0.3e. Date:03-13-2008";
constexpr uint16_t kProtocolMarkerMin = 0xB721;  // 46881: protocol 2.1
constexpr uint16_t kZipMarkerMin = 0xB722;       // 46882: protocol 2.2 and later take compressed images

// Flash size for the flash type code of the reply's first body byte; 0 for an unknown code.
uint32_t FlashSizeForType(uint8_t code);

// The two forms of the query: the connect road's and the backup's.
// A text that says nothing of itself ("failed 2") is followed in its box by a plain line of what was missing.
struct InfoQueryForm {
  bool connect;               // sets zip from the first word; keeps the raw records and the first version
  const char* commandFailed;  // the command's echo failed
  const char* wordMissing;    // the first word did not come
  bool terse;                 // the two texts above need their plain lines
  int pauseAfterCommandMs;    // the boot loader needs a moment before its reply starts
  BoxOwner owner;             // of the checksum box
};
constexpr InfoQueryForm kConnectQuery{true, "failed 1", "failed 2", true, 1000, BoxOwner::Wizard};
constexpr InfoQueryForm kBackupQuery{false, "send command of version failed", "read length version buffer failed",
                                     false, 500, BoxOwner::Backup};

// What the query learnt beside the receiver's table.
struct InfoQueryResult {
  // The reply's first word (and after a marker its length word) came: first is valid from then on, also when
  // the rest of the reply fails.
  bool versionKnown = false;
  InfoWord first;
  FirstChunkVersion firstChunkVersion{};  // the connect form only
};

// Sends "version -r\r" and reads the reply into receiver (whose chunks must be empty on entry). With a
// protocol marker sets transferFormat to packeted; the connect form also sets zip. True on success; false after a
// failure it has shown ("failed 1" .. "failed 4" each with its plain line, "STB information transfer error",
// or the form's texts).
bool QueryReceiverInfo(CSerialLink& link, Frontend& ui, const InfoQueryForm& form, TransferSettings& transfer,
                       ReceiverInfo& receiver, InfoQueryResult& result);

}  // namespace torvel
