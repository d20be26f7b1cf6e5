#pragma once
// SHA-256 (FIPS 180-4), for the log's record of which image file a receiver got: a digest anyone can check
// with the system's own tools (sha256sum, certutil), which a CRC is not.
#include <cstddef>
#include <cstdint>
#include <string>

namespace torvel::cli {

class Sha256 {
 public:
  Sha256();
  void Add(const uint8_t* data, size_t n);
  // The digest as 64 lowercase hexadecimal digits. Ends the hash: Add no more afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes added
};

// The digest of the file at path, or "" when it cannot be read whole.
std::string FileSha256(const std::string& path);

}  // namespace torvel::cli
