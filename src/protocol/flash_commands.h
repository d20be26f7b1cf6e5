#pragma once
// "address %u\r", "move ID VALUE\r" and "burn\r" with its report stream:
//   'B' + 4 decimal digits of KiB burnt + 2 ignored bytes   progress
//   'F'                                                     finished
//   'E' + 1 ignored + 6 characters of address + 1 ignored    failed
//   anything else                                           ignored (the percentage is shown again)
#include <cstdint>

#include "frontend/frontend.h"
#include "link/serial_link.h"
#include "protocol/receiver_info.h"

namespace torvel {

bool SetFlashAddress(CSerialLink& link, Frontend& ui, uint32_t address);

// Keeps receiver chunk chunkIndex in the image: "move", its id and value, each in decimal.
bool MoveChunk(CSerialLink& link, const ReceiverInfo& receiver, int chunkIndex, uint32_t value);

// burnt * 100 / burnBytes in 32-bit signed arithmetic; below 0 or above 100 (and burnBytes 0) shows 0.
int BurnPercent(int32_t burntBytes, int32_t burnBytes);

// Sends "burn\r" and follows the reports to "F" (the Burn phase).
bool BurnFlash(CSerialLink& link, Frontend& ui, int32_t burnBytes);
// BurnFlash, then "burn error!" on failure.
bool Burn(CSerialLink& link, Frontend& ui, int32_t burnBytes);

}  // namespace torvel
