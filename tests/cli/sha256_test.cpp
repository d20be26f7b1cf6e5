// The log's image digests must be the ones sha256sum prints, or a station's record cannot be checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cli/sha256.h"

namespace {

std::string Digest(const std::string& text, size_t piece) {
  torvel::cli::Sha256 hash;
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    hash.Add(reinterpret_cast<const uint8_t*>(text.data() + at), n);
  }
  return hash.HexDigest();
}

struct Vector {
  std::string message;
  const char* digest;
};

// The standard's examples, plus the lengths where the padding spills into a second block (55, 56, 64).
const Vector kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesTheStandardDigestsWhateverThePiecesAdded) {
  for (const Vector& v : kVectors) {
    for (size_t piece : {size_t{1}, size_t{63}, size_t{64}, size_t{1000}}) {
      if (piece == 1 && v.message.size() > 100000) continue;  // a million single-byte calls prove nothing more
      EXPECT_EQ(Digest(v.message, piece), v.digest) << v.message.size() << " bytes in pieces of " << piece;
    }
  }
}

}  // namespace
