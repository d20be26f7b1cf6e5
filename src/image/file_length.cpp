#include "image/file_length.h"

#include <filesystem>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>

namespace torvel {

bool OpenFileLength(const std::string& path, uint64_t& length) {
  std::error_code ec;
  // A folder or a device would open for reading on some systems; neither is a file of bytes to send.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  length = size;
  return true;
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes) {
  uint64_t length = 0;
  if (!OpenFileLength(path, length)) return false;
  // A stream that fails to read (EISDIR, EIO) throws from inside the library whatever its exception mask says.
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace torvel
