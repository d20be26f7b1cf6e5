/*
 * BytesSource copies from the caller's buffer, FileSource seeks and reads an open file; both
 * refuse ranges past Size().
 */
#include "image/image_source.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "image/file_length.h"

namespace torvel {

bool BytesSource::Read(uint64_t at, uint8_t* into, size_t count) {
  // at is checked first, so size_ - at cannot wrap and at + count is never formed.
  if (at > size_ || count > size_ - at) return false;
  if (count > 0) std::memcpy(into, data_ + at, count);
  return true;
}

FileSource::FileSource(const std::string& path) {
  std::error_code ec;
  // An existing non-regular path becomes NotAFile; a missing one stays CannotOpen.
  if (!path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    state_ = Opened::NotAFile;
    return;
  }
  if (path.empty() || !OpenFileLength(path, size_)) return;
  file_.open(path, std::ios::binary);
  if (file_) state_ = Opened::Ok;
}

bool FileSource::Read(uint64_t at, uint8_t* into, size_t count) {
  if (state_ != Opened::Ok || at > size_ || count > size_ - at) return false;
  try {
    // A short read leaves failbit set, which would make every later seek and read fail.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(at));
    return static_cast<bool>(file_.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count)));
  } catch (const std::ios_base::failure&) {
    broke_ = true;
    return false;
  }
}

}  // namespace torvel
