/*
 * Checks the decoder of an info reply. Such a reply is an optional protocol marker word, a 16-bit
 * big-endian body length, a body (a type byte, an info byte and fixed-size chunk headers), then a
 * big-endian CRC-32/MPEG-2 of the body. Record, Body and Reply build these replies byte by byte,
 * and Parse passes them to ParseInfoReply in either the full form or the backup's form. The tests
 * cover accepted layouts, the title read from the first word, the patching of one chunk's raw
 * header, unterminated 16-byte texts, the refusal codes and the mapping from type code to flash
 * size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image/bytes.h"
#include "image/crc.h"
#include "protocol/info_reply.h"
#include "protocol/version_query.h"

namespace torvel {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one chunk header of kChunkHeaderSize bytes. The id, a fixed word 0x200, the offset
// 0x10000 and the crc are big-endian words at 0, 4, 8 and 12. The name goes at 16 and the version
// at 32, each cut to 16 bytes and left without a terminator when full. Bytes 48 to 63 stay zero.
Bytes Record(uint32_t id, const std::string& name, const std::string& version, uint32_t crc = 0x11223344) {
  Bytes r(kChunkHeaderSize, 0);
  WriteBe32(&r[0], id);
  WriteBe32(&r[4], 0x200);
  WriteBe32(&r[8], 0x10000);
  WriteBe32(&r[12], crc);
  std::memcpy(&r[16], name.data(), std::min<size_t>(name.size(), 16));
  std::memcpy(&r[32], version.data(), std::min<size_t>(version.size(), 16));
  // Each byte from 64 on holds its own index, so comparing a raw header with the body shows any
  // byte that moved or was lost.
  for (size_t i = 64; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i);
  return r;
}

// Writes the type byte, the info byte 0x5A and `records` headers with ids counting up from
// 0x03FC0100, names "chunk0", "chunk1" … and versions "V0", "V1" …. It ends with `leftover` bytes
// of 0xA5 that make no whole header.
Bytes Body(uint8_t type, int records, size_t leftover = 0) {
  Bytes b = {type, 0x5A};
  for (int i = 0; i < records; ++i) {
    const Bytes r = Record(0x03FC0100 + static_cast<uint32_t>(i), "chunk" + std::to_string(i), "V" + std::to_string(i));
    b.insert(b.end(), r.begin(), r.end());
  }
  b.insert(b.end(), leftover, 0xA5);
  return b;
}

// The words, the body and its checksum; marker: the first word of a protocol 2.x reply.
Bytes Reply(std::optional<uint16_t> marker, const Bytes& body, uint32_t crcXor = 0) {
  Bytes out;
  auto word = [&out](uint16_t w) {
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
  };
  if (marker) word(*marker);
  // The length counts only the body, so a 130-byte body gives the word 0x0082; the marker and the
  // checksum lie outside it.
  word(static_cast<uint16_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  out.resize(out.size() + 4);
  // A non-zero crcXor flips checksum bits so a test can send a wrong checksum; 0 leaves it right.
  WriteBe32(&out[out.size() - 4], Crc32Mpeg2(body.data(), body.size()) ^ crcXor);
  return out;
}

// The full form keeps the raw headers and the first chunk's version; passing false asks for the
// backup's form instead.
InfoReplyResult Parse(const Bytes& reply, InfoReply& out, bool wizardForm = true) {
  return ParseInfoReply(reply.data(), reply.size(), wizardForm, out);
}

// One accepted reply and what the decoder must report for it; major and minor are 0 when no marker
// is sent.
struct Variant {
  const char* name;
  std::optional<uint16_t> marker;
  uint8_t typeCode;
  int records;
  size_t leftover;
  // expected
  int major, minor;
  uint32_t flashSize;
};

TEST(InfoReply, Variants) {
  const Variant variants[] = {
      {"no marker, three chunks", std::nullopt, 5, 3, 0, 0, 0, 0x200000},
      {"protocol 2.1, one chunk", uint16_t{0xB721}, 1, 1, 0, 2, 1, 0x80000},
      {"protocol 2.2", uint16_t{0xB722}, 3, 2, 0, 2, 2, 0x100000},
      {"no chunks (L = 2)", uint16_t{0xB722}, 16, 0, 0, 2, 2, 0x200000},
      {"leftover bytes count only for the checksum", std::nullopt, 13, 2, 77, 0, 0, 0x100000},
      {"type code 0 is unknown", std::nullopt, 0, 1, 0, 0, 0, 0},
      {"type code 17 is unknown", uint16_t{0xB721}, 17, 1, 0, 2, 1, 0},
      {"sixteen chunks and 127 leftover bytes fit", uint16_t{0xB722}, 5, 16, 127, 2, 2, 0x200000},
  };
  // With 128-byte headers, the last row's body is 2 + 16 × 128 + 127 = 2177 bytes and still gives
  // 16 chunks, because 127 leftover bytes make no header.
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const Bytes body = Body(v.typeCode, v.records, v.leftover);
    InfoReply reply;
    ASSERT_EQ(Parse(Reply(v.marker, body), reply), InfoReplyResult::Ok);
    EXPECT_EQ(reply.first.marker, v.marker.has_value());
    EXPECT_EQ(reply.first.major, v.major);
    EXPECT_EQ(reply.first.minor, v.minor);
    EXPECT_EQ(reply.bodyLength, body.size());
    EXPECT_EQ(reply.receiver.flashSize, v.flashSize);
    EXPECT_EQ(reply.receiver.infoByte, 0x5Au);
    ASSERT_EQ(reply.receiver.chunks.size(), static_cast<size_t>(v.records));
    // Each raw header must equal the body's bytes from 2 + kChunkHeaderSize × i, unchanged.
    for (int i = 0; i < v.records; ++i) {
      const ChunkInfo& row = reply.receiver.chunks[static_cast<size_t>(i)];
      EXPECT_EQ(row.id, 0x03FC0100u + static_cast<uint32_t>(i));
      EXPECT_EQ(row.offset, 0x10000u);
      EXPECT_EQ(TextOf(row.name), "chunk" + std::to_string(i));
      EXPECT_EQ(0, std::memcmp(reply.receiver.rawHeaders[static_cast<size_t>(i)].data(),
                               &body[2 + kChunkHeaderSize * static_cast<size_t>(i)], kChunkHeaderSize));
    }
    // firstChunkVersion is chunk 0's version, and it is empty when the body lists no chunks.
    EXPECT_EQ(TextOf(reply.firstChunkVersion), v.records > 0 ? "V0" : "");
  }
}

TEST(InfoReply, Title) {
  // 0x0182 is no marker word, so it is read as a length and the title is kToolTitle alone; 0xB721
  // and 0xB722 add the protocol version.
  EXPECT_EQ(InfoTitle(ReadInfoWord(0x0182)), kToolTitle);
  EXPECT_EQ(InfoTitle(ReadInfoWord(0xB721)), std::string(kToolTitle) + " Protocol version: 2.1");
  EXPECT_EQ(InfoTitle(ReadInfoWord(0xB722)), std::string(kToolTitle) + " Protocol version: 2.2");
  EXPECT_FALSE(ReadInfoWord(0xB720).marker);  // 46880 is still a length
}

TEST(InfoReply, NoCrcChunkIsPatchedInRawHeadersOnly) {
  Bytes body = {5, 0};
  // Both headers carry crc 0xCAFEF00D; only the second one, with id 0x04FB0100, is expected to be
  // patched.
  for (uint32_t id : {0xE3000010u, 0x04FB0100u}) {
    const Bytes r = Record(id, "x", "V1.20", 0xCAFEF00D);
    body.insert(body.end(), r.begin(), r.end());
  }
  InfoReply reply;
  ASSERT_EQ(Parse(Reply(uint16_t{0xB722}, body), reply), InfoReplyResult::Ok);
  // The decoded crc keeps the value that was sent; only the raw copy gets "NCRC" in its crc field
  // at bytes 12 to 15.
  EXPECT_EQ(reply.receiver.chunks[1].crc, 0xCAFEF00Du);
  EXPECT_EQ(0, std::memcmp(reply.receiver.rawHeaders[1].data() + 12, "NCRC", 4));
  // The other 112 bytes of that raw header must still match the body.
  EXPECT_EQ(0, std::memcmp(reply.receiver.rawHeaders[1].data() + 16, &body[2 + 128 + 16], 112));
  // The header with id 0xE3000010 keeps its crc in the raw copy.
  EXPECT_EQ(ReadBe32(reply.receiver.rawHeaders[0].data() + 12), 0xCAFEF00Du);

  // The backup's form keeps no raw table and no boot-loader version.
  InfoReply backup;
  ASSERT_EQ(Parse(Reply(uint16_t{0xB722}, body), backup, false), InfoReplyResult::Ok);
  EXPECT_EQ(backup.receiver.chunks.size(), 2u);
  // The backup's form still decodes both chunks but leaves this raw header zeroed.
  EXPECT_EQ(backup.receiver.rawHeaders[1], (std::array<uint8_t, kChunkHeaderSize>{}));
  EXPECT_EQ(TextOf(backup.firstChunkVersion), "");
}

TEST(InfoReply, SixteenByteTextsWithoutTerminator) {
  Bytes body = {5, 0};
  // Name and version fill all 16 bytes, so no zero byte ends them and the decoder must stop at the
  // field's size.
  const Bytes r = Record(0xE3000010, "ABCDEFGHIJKLMNOP", "0123456789abcdef");
  body.insert(body.end(), r.begin(), r.end());
  InfoReply reply;
  ASSERT_EQ(Parse(Reply(std::nullopt, body), reply), InfoReplyResult::Ok);
  EXPECT_EQ(TextOf(reply.receiver.chunks[0].name), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(TextOf(reply.receiver.chunks[0].version), "0123456789abcdef");
  EXPECT_EQ(TextOf(reply.firstChunkVersion), "0123456789abcdef");
  // The time field, right behind version, must not have run into it.
  EXPECT_EQ(TextOf(reply.receiver.chunks[0].time), "");
}

TEST(InfoReply, RefusedReplies) {
  struct Case {
    const char* name;
    Bytes reply;
    InfoReplyResult result;
  };
  // One chunk without a marker is 2 length bytes, a 130-byte body and 4 checksum bytes, 136 in
  // all. Cutting it at 100 therefore ends inside the body, and dropping the last byte ends inside
  // the checksum.
  const Bytes one = Body(5, 1);
  const Bytes whole = Reply(std::nullopt, one);
  // Lengths 0 and 1 leave no room for the type and info bytes. 6401 is over the limit. 6400 passes
  // that check but makes (6400 − 2) / 128 = 49 chunks, while 16 is the most accepted.
  const Case cases[] = {
      {"L = 0", Reply(uint16_t{0xB722}, Bytes{}), InfoReplyResult::OutOfLimits},
      {"L = 1", Reply(std::nullopt, Bytes{5}), InfoReplyResult::OutOfLimits},
      {"L = 6401", Reply(uint16_t{0xB722}, Bytes(6401, 0)), InfoReplyResult::OutOfLimits},
      {"L = 6400 lists 49 chunks", Reply(uint16_t{0xB722}, Bytes(6400, 0)), InfoReplyResult::OutOfLimits},
      {"17 chunks", Reply(uint16_t{0xB722}, Body(5, 17)), InfoReplyResult::OutOfLimits},
      {"wrong checksum", Reply(uint16_t{0xB722}, one, 1), InfoReplyResult::BadChecksum},
      {"no first word", Bytes{0xB7}, InfoReplyResult::MissingWord},
      {"marker without length", Bytes{0xB7, 0x22, 0x00}, InfoReplyResult::MissingLength},
      {"short body", Bytes(whole.begin(), whole.begin() + 100),
       InfoReplyResult::MissingBody},
      {"short checksum", Bytes(whole.begin(), whole.end() - 1),
       InfoReplyResult::MissingChecksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InfoReply reply;
    EXPECT_EQ(Parse(c.reply, reply), c.result);
    // A refused reply must leave no chunks in the output.
    EXPECT_TRUE(reply.receiver.chunks.empty());
  }
}

// Type codes 1 to 16 map to three flash sizes; 0, 17 and 255 are unknown and give 0.
TEST(InfoReply, FlashSizes) {
  const std::vector<std::pair<std::vector<int>, uint32_t>> table = {
      {{1, 2, 7, 10}, 0x80000},
      {{3, 4, 8, 9, 11, 13}, 0x100000},
      {{5, 6, 12, 14, 15, 16}, 0x200000},
      {{0, 17, 255}, 0},
  };
  for (const auto& [codes, size] : table)
    for (int code : codes) EXPECT_EQ(FlashSizeForType(static_cast<uint8_t>(code)), size) << code;
}

}  // namespace
}  // namespace torvel
