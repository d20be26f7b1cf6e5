#pragma once
// "transferraw L\r" or "transferraw -z U L\r": a whole image as one stream of blocks of <= 1024 bytes, each
// followed by its CRC; 'O' accepts a block, 'E' asks for it again (twice in a row fails).
#include <cstdint>
#include <string>

#include "frontend/frontend.h"
#include "image/whole_image.h"
#include "link/serial_link.h"

namespace torvel {

// Streams image.data ("transferraw -z U L" when zipped, U being image.uncompressed), reporting the Transfer
// phase. False after a failure (a box for a failure of the stream, none for a refused command).
bool TransferRaw(CSerialLink& link, Frontend& ui, const PreparedImage& image);

}  // namespace torvel
