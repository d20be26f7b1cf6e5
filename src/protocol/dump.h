#pragma once
// Reading the whole flash back.
//   plain    "dump\r": N (4 bytes); PC 'O' (or 'E' without memory); N image bytes + CRC of them
//   packeted "dump 0 0\r": T (4 bytes); then per packet: PC 'H'; n, L (4 bytes each); with a protocol marker
//            their check words (CRC of each value's bytes least significant first) and PC 'A' (wrong) or 'G';
//            "BLANKPCK" + CRC("BLANKPCK") for L bytes of 0xFF, or L bytes + CRC; PC status 'O' / 'E',
//            n, CRC of those 5 bytes
// Progress as the Dump phase. A stop requested on the link ends either form with false.
#include <cstdint>
#include <vector>

#include "frontend/frontend.h"
#include "image/settings.h"
#include "link/serial_link.h"

namespace torvel {

struct DumpImage {
  std::vector<uint8_t> buffer;  // length + 4 bytes (the plain form's CRC lands after the image)
  uint32_t length = 0;          // as the receiver announced it
};

bool DumpFlashPlain(CSerialLink& link, Frontend& ui, DumpImage& image);
// True only when every 1024-byte place of the image has arrived.
// protocolMarker: the information reply carried one, and the packet headers come with their check words.
bool DumpFlashPacketed(CSerialLink& link, Frontend& ui, DumpImage& image, bool protocolMarker);

// The form the transfer format calls for: plain for format 1, packeted for any other. True only when the
// buffer holds the whole announced length.
bool DumpFlash(CSerialLink& link, Frontend& ui, TransferFormat format, bool protocolMarker, DumpImage& image);

}  // namespace torvel
