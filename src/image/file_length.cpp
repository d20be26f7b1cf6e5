#include "image/file_length.h"

#include <filesystem>
#include <fstream>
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

}  // namespace torvel
