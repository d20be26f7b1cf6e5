#pragma once
// The length of a file that can be opened for reading.
#include <cstdint>
#include <string>
#include <vector>

namespace torvel {

// False when path is not a regular file that can be opened for reading (a missing file, a folder, a device).
bool OpenFileLength(const std::string& path, uint64_t& length);

// The whole of a regular file. False for anything else (a folder, a FIFO, a device such as /dev/zero, which
// would never end), for a file that cannot be opened or read, or one too large to hold.
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace torvel
