// The receiver's reply to "version -r", whatever it sends: the reading must stay inside the 6400-byte body and
// the 16 raw records, and what it accepts must describe a table the pages and the transfer can index.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "image/bytes.h"
#include "image/crc.h"
#include "protocol/info_reply.h"
#include "protocol/version_query.h"

namespace {

using torvel::InfoReply;
using torvel::InfoReplyResult;

// Parses one reply and checks the parser's output against the raw bytes it came from. A refused
// reply is still checked for its first word.
void CheckReply(const uint8_t* data, size_t size, bool wizardForm) {
  InfoReply reply;
  const InfoReplyResult result = torvel::ParseInfoReply(data, size, wizardForm, reply);
  // The first big-endian word is read whenever two bytes exist, even if parsing then fails.
  if (size >= 2) {
    FUZZ_CHECK(reply.first.word == torvel::ReadBe16(data));
    FUZZ_CHECK(reply.first.marker == (reply.first.word >= torvel::kProtocolMarkerMin));
    FUZZ_CHECK(!torvel::InfoTitle(reply.first).empty());
  }
  if (result != InfoReplyResult::Ok) {
    FUZZ_CHECK(reply.receiver.chunks.empty());
    return;
  }
  const auto& r = reply.receiver;
  FUZZ_CHECK(reply.bodyLength >= 2 && reply.bodyLength <= static_cast<uint32_t>(torvel::kInfoBodyMax));
  FUZZ_CHECK(r.chunks.size() <= static_cast<size_t>(torvel::kMaxReceiverChunks));
  // Records follow the body's 2-byte prefix, each kChunkHeaderSize bytes. Any remainder shorter
  // than a record gives no row.
  FUZZ_CHECK(r.chunks.size() == (reply.bodyLength - 2) / torvel::kChunkHeaderSize);
  FUZZ_CHECK(r.flashSize == 0 || r.flashSize == 0x80000 || r.flashSize == 0x100000 || r.flashSize == 0x200000);

  // A marker reply has two more bytes before the body. The body's CRC-32/MPEG-2 sits in the 4
  // bytes right after it.
  const size_t bodyAt = reply.first.marker ? 4 : 2;
  const uint8_t* body = data + bodyAt;
  FUZZ_CHECK(torvel::Crc32Mpeg2(body, reply.bodyLength) == torvel::ReadBe32(body + reply.bodyLength));
  FUZZ_CHECK(r.infoByte == body[1]);
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    const uint8_t* record = body + 2 + torvel::kChunkHeaderSize * i;
    const auto& row = r.chunks[i];
    FUZZ_CHECK(row.id == torvel::ReadBe32(record) && row.crc == torvel::ReadBe32(record + 12));
    if (!wizardForm) continue;
    const auto& raw = r.rawHeaders[i];
    // In the wizard form, a chunk with id kIdNoCrcChunk gets kNcrc in its raw CRC field at offset
    // 12. Every other raw byte is copied unchanged.
    const bool patched = row.id == torvel::kIdNoCrcChunk;
    FUZZ_CHECK(std::memcmp(raw.data(), record, 12) == 0);
    FUZZ_CHECK(torvel::ReadBe32(raw.data() + 12) == (patched ? torvel::kNcrc : row.crc));
    FUZZ_CHECK(std::memcmp(raw.data() + 16, record + 16, torvel::kChunkHeaderSize - 16) == 0);
  }
  if (wizardForm && !r.chunks.empty()) FUZZ_CHECK(reply.firstChunkVersion == r.chunks[0].version);
}

}  // namespace

// Each input is parsed in both forms, so both face the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckReply(data, size, true);
  CheckReply(data, size, false);
  return 0;
}
