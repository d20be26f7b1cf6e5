#pragma once
// "transferraw L\r" or "transferraw -z U L\r": a whole image as one stream of blocks of <= 1024 bytes, each
// followed by its CRC; 'O' accepts a block, 'E' asks for it again (twice in a row fails).
#include <cstdint>
#include <string>

#include "frontend/frontend.h"
#include "link/serial_link.h"
#include "protocol/receiver_info.h"

namespace torvel {

// Without includeBoot the receiver's boot-loader slot (the offset of its first chunk) is cut off first
// (imagePath + ".tmp"); with zip the file is compressed (+ ".7z"). Sets burnBytes (U when zipped, else L);
// progress on bar 1015 / text 1016. Temporary files are removed after success and left after a failure.
bool TransferRaw(CSerialLink& link, Frontend& ui, const std::string& imagePath, bool includeBoot,
                 const ReceiverInfo& receiver, int32_t zip, DownloadCounters& counters);

}  // namespace torvel
