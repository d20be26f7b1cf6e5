#pragma once
// The length of a file that can be opened for reading.
#include <cstdint>
#include <string>

namespace torvel {

// False when path is not a regular file that can be opened for reading (a missing file, a folder, a device).
bool OpenFileLength(const std::string& path, uint64_t& length);

}  // namespace torvel
