/*
 * Unit tests for the big-endian CRC routines and for decoding the fixed-size chunk header. The CRC
 * tests check several properties: the table-driven and bitwise routines give the same check value;
 * an empty or negative length leaves the register alone; updating piece by piece equals one pass;
 * and running the CRC on over its own big-endian trailer yields zero. The header tests build raw
 * bytes with HeaderBytes and decode them with DecodeChunkHeader. They then check field order, slot
 * size, the no-CRC marker and the three consistency rules, and finally how ShownText renders
 * header text that may not be valid UTF-8.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"

namespace torvel {
namespace {

// Gives the string's characters as the byte pointer the CRC functions take; the pointer is only
// valid while the string lives.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(Crc, CheckValueAndTable) {
  // Entry 1 equal to the polynomial fits a table whose entries are each byte value shifted in at
  // the top and reduced through eight steps: 0x01 reaches bit 31 after seven shifts, and the
  // eighth shift leaves only the polynomial.
  static_assert(CrcTable[1] == kCrcPolynomial, "the table is built at compile time");
  const std::string digits = "123456789";
  // The table routine and the bitwise routine must agree on the same nine-byte check input, so an
  // error in the table shows as a mismatch with the bitwise result.
  EXPECT_EQ(CrcUpdate(kCrcInit, Bytes(digits), 9), 0x0376E6E7u);
  EXPECT_EQ(CrcBitwise(kCrcInit, Bytes(digits), 9), 0x0376E6E7u);
  EXPECT_EQ(CrcTable[1], 0x04C11DB7u);
  EXPECT_EQ(CrcTable[255], 0xB1F740B4u);
}

// A length of zero or below is expected to be a no-op, which is why a null pointer may be passed
// without being read.
TEST(Crc, EmptyAndNegativeLengthsLeaveTheRegister) {
  EXPECT_EQ(CrcUpdate(0x12345678, nullptr, 0), 0x12345678u);
  EXPECT_EQ(CrcUpdate(0x12345678, nullptr, -5), 0x12345678u);
  // An empty input returns the preset itself, so no final inversion is applied to the register.
  EXPECT_EQ(Crc32Mpeg2(nullptr, 0), kCrcInit);
}

TEST(Crc, ChainsOverPiecesAndChecksItsOwnTrailer) {
  std::vector<uint8_t> data(5000);
  // Byte i holds (i * 7 + 3) truncated to 8 bits, so the data is not constant and a chaining error
  // would change the result.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const uint32_t whole = CrcUpdate(kCrcInit, data.data(), static_cast<int32_t>(data.size()));
  uint32_t pieces = kCrcInit;
  for (size_t at = 0; at < data.size(); at += 1024) {
    // The last piece is shorter: 5000 - 4 * 1024 leaves 904 bytes after four full pieces.
    const size_t n = std::min<size_t>(1024, data.size() - at);
    pieces = CrcUpdate(pieces, data.data() + at, static_cast<int32_t>(n));
  }
  // Chaining holds only because each call takes the previous call's result as its register, with
  // no reset between pieces.
  EXPECT_EQ(pieces, whole);
  // The size_t convenience form must give the same value as the chained int32_t form starting from
  // kCrcInit.
  EXPECT_EQ(Crc32Mpeg2(data.data(), data.size()), whole);

  uint8_t trailer[4];
  // The CRC is appended most significant byte first, the order the CRC register shifts in.
  WriteBe32(trailer, whole);
  // Continuing the register over its own trailer gives zero, so data and trailer can be checked in
  // one pass without comparing fields.
  EXPECT_EQ(CrcUpdate(whole, trailer, 4), 0u);
}

// Builds a zero-filled header of kChunkHeaderSize bytes with id, length, offset and crc big-endian
// at offsets 0, 4, 8 and 12; the text fields stay zero.
std::vector<uint8_t> HeaderBytes(uint32_t id, uint32_t length, uint32_t offset, uint32_t crc) {
  std::vector<uint8_t> h(kChunkHeaderSize, 0);
  WriteBe32(&h[0], id);
  WriteBe32(&h[4], length);
  WriteBe32(&h[8], offset);
  WriteBe32(&h[12], crc);
  return h;
}

TEST(ChunkHeader, DecodesFieldsMostSignificantFirst) {
  auto bytes = HeaderBytes(0xE3000010, 0x1F0, 0x10000, 0xDEADBEEF);
  // The name field starts at offset 16, the version at 32, the time at 48 and the extra bytes at
  // 64.
  std::memcpy(&bytes[16], "BOOT", 4);
  // Ten bytes are copied with a zero after "V1.20", so "junk" lies behind the terminator; the
  // decoder is expected to drop it.
  std::memcpy(&bytes[32], "V1.20\0junk", 10);
  std::memcpy(&bytes[48], "0123456789ABCDEF", 16);  // fills the field: no zero byte
  // Filling the 64 extra bytes with 0..63 shows that the field is copied whole, last byte
  // included.
  for (int i = 0; i < 64; ++i) bytes[64 + i] = static_cast<uint8_t>(i);

  const ChunkHeader h = DecodeChunkHeader(bytes.data());
  EXPECT_EQ(h.id, 0xE3000010u);
  EXPECT_EQ(h.length, 0x1F0u);
  EXPECT_EQ(h.offset, 0x10000u);
  EXPECT_EQ(h.crc, 0xDEADBEEFu);
  EXPECT_EQ(TextOf(h.name), "BOOT");
  EXPECT_EQ(TextOf(h.version), "V1.20");
  EXPECT_EQ(h.version[6], '\0') << "bytes after the terminator are not carried";
  // A 16-byte field with no zero byte still gives all 16 characters, so TextOf is bounded by the
  // field and not by a terminator.
  EXPECT_EQ(TextOf(h.time), "0123456789ABCDEF");
  EXPECT_EQ(h.extra[63], 63);
}

TEST(ChunkHeader, SlotSizeAndNoCrc) {
  // With offset 0, the slot is length + 16 (1000 + 16 = 1016); with any other offset the slot is
  // the offset itself, here 0x2000.
  EXPECT_EQ(SlotSize(DecodeChunkHeader(HeaderBytes(1, 1000, 0, 0).data())), 1016u);
  EXPECT_EQ(SlotSize(DecodeChunkHeader(HeaderBytes(1, 1000, 0x2000, 0).data())), 0x2000u);
  auto ncrc = HeaderBytes(1, 1000, 0, 0);
  // The four characters "NCRC" in the crc field mark a chunk whose checksum is not checked.
  std::memcpy(&ncrc[12], "NCRC", 4);
  EXPECT_TRUE(HasNoCrc(DecodeChunkHeader(ncrc.data())));
}

// One header and the expected result of each of the three rule checks; first tells whether the
// header is the first chunk of the image.
struct RuleCase {
  const char* what;
  uint32_t id, length, offset;
  bool first;
  bool offsetOk, lengthOk, idOk;
};

TEST(ChunkHeader, ConsistencyRules) {
  // Worked cases: length 0xFF0 + 16 = 0x1000 exactly fills a slot of 0x1000 while 0xFF1 spills one
  // byte; offset 0 has no slot limit; 0x200000 is the largest allowed offset; the boot-loader id
  // passes the id rule only as the first chunk.
  const RuleCase cases[] = {
      {"sound slot", 0x03FC0100, 0xFF0, 0x1000, false, true, true, true},
      {"covered bytes spill out of the slot", 0x03FC0100, 0xFF1, 0x1000, false, true, false, true},
      {"last chunk has no slot limit", 0x03FC0100, 0x7FFFFFFF, 0, false, true, true, true},
      {"largest slot", 0x03FC0100, 0, 0x200000, false, true, true, true},
      {"slot beyond 2 MiB", 0x03FC0100, 0, 0x200001, false, false, true, true},
      {"boot loader first", kIdBootLoader, 0, 0x10000, true, true, true, true},
      {"boot loader later", kIdBootLoader, 0, 0x10000, false, true, true, false},
      {"0x04FB0100 anywhere", kIdNoCrcChunk, 0, 0, false, true, true, true},
  };
  for (const auto& c : cases) {
    // Only id, length and offset vary; the crc field is 0 because none of the rules looks at it.
    const ChunkHeader h = DecodeChunkHeader(HeaderBytes(c.id, c.length, c.offset, 0).data());
    EXPECT_EQ(OffsetWithinLimit(h), c.offsetOk) << c.what;
    EXPECT_EQ(CoveredBytesInSlot(h), c.lengthOk) << c.what;
    EXPECT_EQ(IdComplementHolds(h, c.first), c.idOk) << c.what;
  }
}

// Header fields come from files and receivers: what is valid UTF-8 stays (the system's own Arabic and Chinese
// texts are), every other byte is shown as an escape instead of a replacement character or a raw control byte.
TEST(ShownText, KeepsValidUtf8AndEscapesEveryOtherByte) {
  struct Case {
    std::string bytes, shown;
  };
  const Case cases[] = {
      {"V1.20", "V1.20"},
      {"\xFF\xFF", "\\xFF\\xFF"},  // erased flash
      {"\xD8\xAA\xD8\xAD\xD8\xAF\xD9\x8A\xD8\xAB", "\xD8\xAA\xD8\xAD\xD8\xAF\xD9\x8A\xD8\xAB"},  // Arabic
      {"\xE5\x9B\xBA\xE4\xBB\xB6", "\xE5\x9B\xBA\xE4\xBB\xB6"},  // Chinese
      {"\xF0\x9F\x93\xA1", "\xF0\x9F\x93\xA1"},  // four bytes
      {"A\xC0\x80", "A\\xC0\\x80"},  // an overlong zero
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xE5\x9B", "\\xE5\\x9B"},  // cut short
      {"\x1B[2J\r\x7F", "\\x1B[2J\\x0D\\x7F"},  // control bytes
      {"Latin-1 \xE9t\xE9", "Latin-1 \\xE9t\\xE9"},
  };
  // Streaming the raw bytes into the failure message shows the input next to the escaped text.
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.bytes), c.shown) << c.bytes;

  // HeaderText is the fixed-size field type; the zeros after the two set bytes produce no output,
  // so the field is read only up to its first zero byte.
  HeaderText field{};
  field[0] = 'V';
  field[1] = static_cast<char>(0xFF);
  EXPECT_EQ(ShownText(field), "V\\xFF");
}

}  // namespace
}  // namespace torvel
