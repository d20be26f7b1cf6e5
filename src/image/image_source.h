#pragma once
// Where an image's bytes come from: a file or bytes already in memory. The walk reads only the 128-byte
// headers and the covered bytes of each chunk, so a file is read piece by piece, never held whole.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace torvel {

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual uint64_t Size() const = 0;
  // count bytes from at into into. False when they cannot all be read (at + count is never past Size()).
  virtual bool Read(uint64_t at, uint8_t* into, size_t count) = 0;
};

// Bytes held by the caller, who keeps them alive while the source is used.
class BytesSource : public ImageSource {
 public:
  BytesSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t at, uint8_t* into, size_t count) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

// A regular file opened for reading.
class FileSource : public ImageSource {
 public:
  enum class Opened { Ok, NotAFile, CannotOpen };
  explicit FileSource(const std::string& path);
  Opened State() const { return state_; }
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t at, uint8_t* into, size_t count) override;
  // A read failed with an I/O error the stream threw (the library throws those whatever its mask says),
  // rather than reading short.
  bool Broke() const { return broke_; }

 private:
  std::ifstream file_;
  Opened state_ = Opened::CannotOpen;
  uint64_t size_ = 0;
  bool broke_ = false;
};

}  // namespace torvel
