// A stand-in for the LZMA SDK's lzma.exe in the Wine tests, where no Windows build of the real encoder can be
// made from Debian's packages. It takes the same command line, e IN OUT -lc0 -lp2, refuses any other, and
// writes a valid ".lzma" file: the 13-byte header (properties, dictionary size, uncompressed size, all
// little-endian) and a range-coded stream in which every byte is a literal. It does not compress, but any
// LZMA decoder reads it back, so torvel-cli's start, wait and file handling around the encoder run for real.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kLc = 0;  // literal context bits, as -lc0 asks
constexpr int kLp = 2;  // literal position bits, as -lp2 asks
constexpr int kPb = 2;  // position bits: the encoder's default
constexpr uint32_t kDictionary = 1u << 20;

constexpr int kBitModelTotalBits = 11;
constexpr int kMoveBits = 5;
constexpr uint16_t kProbInit = 1 << (kBitModelTotalBits - 1);
constexpr uint32_t kTopValue = 1u << 24;

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  void EncodeBit(uint16_t& prob, int bit) {
    const uint32_t bound = (range_ >> kBitModelTotalBits) * prob;
    if (bit == 0) {
      range_ = bound;
      prob = static_cast<uint16_t>(prob + (((1 << kBitModelTotalBits) - prob) >> kMoveBits));
    } else {
      low_ += bound;
      range_ -= bound;
      prob = static_cast<uint16_t>(prob - (prob >> kMoveBits));
    }
    while (range_ < kTopValue) {
      range_ <<= 8;
      ShiftLow();
    }
  }

  void Flush() {
    for (int i = 0; i < 5; ++i) ShiftLow();
  }

 private:
  // Carries propagate into bytes already held back (cache and a run of 0xFF), so a byte is written only once
  // no later carry can change it.
  void ShiftLow() {
    if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
      uint8_t carry = static_cast<uint8_t>(low_ >> 32);
      uint8_t held = cache_;
      do {
        out_.push_back(static_cast<uint8_t>(held + carry));
        held = 0xFF;
      } while (--cacheSize_ != 0);
      cache_ = static_cast<uint8_t>(low_ >> 24);
    }
    ++cacheSize_;
    low_ = (low_ & 0x00FFFFFFu) << 8;
  }

  std::vector<uint8_t>& out_;
  uint64_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
  uint8_t cache_ = 0;
  uint64_t cacheSize_ = 1;
};

std::vector<uint8_t> Encode(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>((kPb * 5 + kLp) * 9 + kLc));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(kDictionary >> (8 * i)));
  const uint64_t size = in.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));

  // Only literals follow literals, so the coder's state stays 0 and only its "is match" bits of state 0 and
  // the literal coders are ever used.
  std::vector<uint16_t> isMatch(1u << kPb, kProbInit);
  std::vector<uint16_t> literals(0x300u << (kLc + kLp), kProbInit);
  RangeEncoder rc(out);
  uint8_t previous = 0;
  for (size_t pos = 0; pos < in.size(); ++pos) {
    rc.EncodeBit(isMatch[pos & ((1u << kPb) - 1)], 0);
    const size_t coder = ((pos & ((1u << kLp) - 1)) << kLc) + (previous >> (8 - kLc));
    uint16_t* probs = &literals[0x300 * coder];
    unsigned symbol = 1;
    for (int bit = 7; bit >= 0; --bit) {
      const int b = (in[pos] >> bit) & 1;
      rc.EncodeBit(probs[symbol], b);
      symbol = (symbol << 1) | static_cast<unsigned>(b);
    }
    previous = in[pos];
  }
  rc.Flush();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 || std::strcmp(argv[1], "e") != 0 || std::strcmp(argv[4], "-lc0") != 0 ||
      std::strcmp(argv[5], "-lp2") != 0) {
    std::fprintf(stderr, "usage: lzma e IN OUT -lc0 -lp2\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> encoded = Encode(data);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
