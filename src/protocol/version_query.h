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
#include "protocol/receiver_info.h"

namespace torvel {

constexpr char kToolTitle[] = "Torvel Tool Version:1.0.3e. Date:03-13-2008";
constexpr uint16_t kProtocolMarkerMin = 0xB721;  // 46881: protocol 2.1
constexpr uint16_t kZipMarkerMin = 0xB722;       // 46882: protocol 2.2 and later take compressed images

// Flash size for the flash type code of the reply's first body byte; 0 for an unknown code.
uint32_t FlashSizeForType(uint8_t code);

// The wizard's form. Sets zip and (with a marker) transferFormat, the window title, fills receiver and
// firstChunkVersion. 1 on success; 0 after a failure it has shown ("failed 1" .. "failed 4",
// "STB information transfer error"). receiver.chunks must be empty on entry.
int VersionQuery(CSerialLink& link, Frontend& ui, TransferSettings& transfer, ReceiverInfo& receiver,
                 FirstChunkVersion& firstChunkVersion);

// The backup's form: other texts for the first two failures, 500 ms instead of 1000 ms, leaves zip and the
// title alone, sets protocolVersion instead; boxes owned by the backup dialog.
int VersionQueryBackup(CSerialLink& link, Frontend& ui, TransferSettings& transfer, ReceiverInfo& receiver,
                       bool& protocolVersion);

}  // namespace torvel
