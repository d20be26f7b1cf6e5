// "transfer N" (formats 1 and 2), "transferraw L" and "transferraw -z U L".
#include <lzma.h>

#include <algorithm>
#include <functional>

#include "image/bytes.h"
#include "image/crc.h"
#include "sim/session.h"

namespace torvel::sim {

namespace {

constexpr uint32_t kBlockSize = 1024;
// Under unknownReplyBlock, and for a compressed stream that does not decode: neither "O" nor "E".
constexpr uint8_t kUnknownReply = '?';

uint32_t BlockCount(uint32_t total) { return total / kBlockSize + (total % kBlockSize != 0 ? 1 : 0); }
uint32_t BlockLength(uint32_t total, uint32_t k) { return std::min(kBlockSize, total - k * kBlockSize); }

bool CrcTrails(const std::vector<uint8_t>& blockAndCrc, size_t n) {
  return Crc32Mpeg2(blockAndCrc.data(), n) == ReadBe32(blockAndCrc.data() + n);
}

enum class Outcome { kDone, kAbandoned, kStopped };

// How many "E" the errorBlock fault answers for block k (errorTimes 0 counts as once).
int ForcedErrors(Session& s, uint32_t k) {
  const Faults& f = s.faults;
  return f.errorBlock >= 0 && static_cast<uint32_t>(f.errorBlock) == k ? std::max(1, f.errorTimes) : 0;
}

// Format 1 and "transferraw": blocks of min(1024, rest) bytes, each followed by its CRC (4 bytes, most
// significant first), one reply byte each: "O" accepted, "E" send it again. The PC gives up after two "E" in
// a row for one block, and so does this side. Accepted blocks are appended to sink; acceptLast may still
// refuse the whole stream before the last block is answered (with an unknown reply).
Outcome ReceivePlainBlocks(Session& s, const char* what, uint32_t total, std::vector<uint8_t>& sink,
                           const std::function<bool()>& acceptLast) {
  const uint32_t blocks = BlockCount(total);
  std::vector<uint8_t> buffer(kBlockSize + 4);
  for (uint32_t k = 0; k < blocks; ++k) {
    const uint32_t n = BlockLength(total, k);
    int forced = ForcedErrors(s, k);
    int refusals = 0;
    for (;;) {
      const Got g = s.line.ReadExact(buffer.data(), n + 4, "a data block and its CRC");
      if (g == Got::kStopped) return Outcome::kStopped;
      if (g == Got::kTimeout) {
        s.Log(std::string(what) + ": abandoned at block " + std::to_string(k) + " of " + std::to_string(blocks));
        return Outcome::kAbandoned;
      }
      if (s.faults.unknownReplyBlock >= 0 && static_cast<uint32_t>(s.faults.unknownReplyBlock) == k) {
        s.Log(std::string(what) + ": block " + std::to_string(k) + " answered '?' (fault unknownReplyBlock); "
              "the PC gives up");
        return s.line.SendByte(kUnknownReply) ? Outcome::kAbandoned : Outcome::kStopped;
      }
      const bool crcRight = CrcTrails(buffer, n);
      if (crcRight && forced == 0) break;
      if (!crcRight) {
        s.Log(std::string(what) + ": block " + std::to_string(k) + " checksum wrong; answered E");
      } else {
        --forced;
        s.Log(std::string(what) + ": block " + std::to_string(k) + " answered E (fault errorBlock)");
      }
      if (!s.line.SendByte('E')) return Outcome::kStopped;
      if (++refusals == 2) {
        s.Log(std::string(what) + ": block " + std::to_string(k) + " refused twice in a row; the PC gives up, "
              "back to command mode");
        return Outcome::kAbandoned;
      }
    }
    sink.insert(sink.end(), buffer.begin(), buffer.begin() + n);
    if (k + 1 == blocks && !acceptLast()) {
      return s.line.SendByte(kUnknownReply) ? Outcome::kAbandoned : Outcome::kStopped;
    }
    if (!s.line.SendByte('O')) return Outcome::kStopped;
  }
  return Outcome::kDone;
}

// Format 2, one packet after its 'H': packet number (4) + CRC of those 4 bytes (4); "C" when the header is
// right; then the data block + CRC; "O" + number (4) + CRC(number) (4) when right, else "E". A block is
// stored at its own place (number * 1024) in the chunk's RAM region, so a repeated block overwrites itself.
// highest: the first block never accepted; a header may name it or any block before it (a repeat after an
// acknowledgement the PC did not take). forced: "E" still to answer for errorBlock's data.
Outcome ServePacket(Session& s, size_t regionStart, uint32_t total, uint32_t* highest, int* forced) {
  uint8_t header[8];
  Got g = s.line.ReadExact(header, 8, "a packet header");
  if (g != Got::kByte) return g == Got::kStopped ? Outcome::kStopped : Outcome::kAbandoned;
  const uint32_t k = ReadBe32(header);
  const bool headerCrcRight = Crc32Mpeg2(header, 4) == ReadBe32(header + 4);
  if (!headerCrcRight || k >= BlockCount(total) || k > *highest) {
    s.Log("transfer: packet header for block " + std::to_string(k) + " refused (" +
          (headerCrcRight ? "number out of order" : "checksum wrong") + "); answered E");
    return s.line.SendByte('E') ? Outcome::kDone : Outcome::kStopped;
  }
  if (!s.line.SendByte('C')) return Outcome::kStopped;
  const uint32_t n = BlockLength(total, k);
  std::vector<uint8_t> buffer(n + 4);
  g = s.line.ReadExact(buffer.data(), n + 4, "a data block and its CRC");
  if (g != Got::kByte) return g == Got::kStopped ? Outcome::kStopped : Outcome::kAbandoned;
  if (!CrcTrails(buffer, n)) {
    s.Log("transfer: block " + std::to_string(k) + " checksum wrong; answered E");
    return s.line.SendByte('E') ? Outcome::kDone : Outcome::kStopped;
  }
  if (s.faults.errorBlock >= 0 && static_cast<uint32_t>(s.faults.errorBlock) == k && *forced > 0) {
    --*forced;
    s.Log("transfer: block " + std::to_string(k) + " answered E (fault errorBlock)");
    return s.line.SendByte('E') ? Outcome::kDone : Outcome::kStopped;
  }
  std::copy(buffer.begin(), buffer.begin() + n,
            s.receiver.ram().begin() + static_cast<long>(regionStart + size_t{k} * kBlockSize));
  if (k < *highest) s.Log("transfer: block " + std::to_string(k) + " received again, stored at its place");
  *highest = std::max(*highest, k + 1);
  uint32_t acked = k;
  if (s.faults.badAckBlock >= 0 && static_cast<uint32_t>(s.faults.badAckBlock) == k) {
    s.faults.badAckBlock = -1;
    acked = k + 1;
    s.Log("transfer: block " + std::to_string(k) + " acknowledged with number " + std::to_string(acked) +
          " (fault badAckBlock, once)");
  }
  uint8_t ack[9] = {'O'};
  WriteBe32(ack + 1, acked);
  WriteBe32(ack + 5, Crc32Mpeg2(ack + 1, 4));
  return s.line.Send(ack, sizeof ack) ? Outcome::kDone : Outcome::kStopped;
}

// Format 2 has no reply to the command; every block waits for its 'H'. A byte other than 'H' where a packet
// should begin means the PC left the transfer: it goes back to command mode.
bool ReceivePackets(Session& s, uint32_t total) {
  std::vector<uint8_t>& ram = s.receiver.ram();
  const size_t regionStart = ram.size();
  if (regionStart + total > Receiver::kRamCapacity) {
    s.Log("transfer " + std::to_string(total) + ": more than RAM holds; not served");
    return true;
  }
  ram.resize(regionStart + total, 0xFF);
  const uint32_t blocks = BlockCount(total);
  uint32_t highest = 0;
  int forced = s.faults.errorBlock >= 0 ? ForcedErrors(s, static_cast<uint32_t>(s.faults.errorBlock)) : 0;
  while (highest < blocks) {
    uint8_t b = 0;
    const Got g = s.line.Read(&b);
    if (g == Got::kStopped) return false;
    Outcome o = Outcome::kAbandoned;
    if (g == Got::kTimeout) {
      s.Log("transfer: no packet header in time");
    } else if (b != 'H') {
      s.line.Unread(b);
      s.Log("transfer: '" + Printable(std::string(1, static_cast<char>(b))) + "' where a packet header begins");
    } else {
      o = ServePacket(s, regionStart, total, &highest, &forced);
    }
    if (o == Outcome::kStopped) return false;
    if (o == Outcome::kAbandoned) {
      ram.resize(regionStart + std::min<size_t>(total, size_t{highest} * kBlockSize));
      s.Log("transfer: abandoned after " + std::to_string(highest) + " of " + std::to_string(blocks) +
            " blocks; back to command mode (RAM now " + std::to_string(ram.size()) + " bytes)");
      return true;
    }
  }
  s.receiver.latePackets = {true, regionStart, total};
  s.Log("transfer " + std::to_string(total) + " (format 2): " + std::to_string(blocks) + " blocks stored at RAM " +
        std::to_string(regionStart) + " (RAM now " + std::to_string(ram.size()) + " bytes)");
  return true;
}

// The encoder's ".lzma" format (13-byte header: properties, dictionary size, uncompressed size), decoded
// whole; it must give exactly expected bytes.
bool DecodeLzmaAlone(const std::vector<uint8_t>& in, uint32_t expected, std::vector<uint8_t>* out, std::string* why) {
  lzma_stream strm = LZMA_STREAM_INIT;
  if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK) {
    *why = "the decoder could not start";
    return false;
  }
  // One byte of room more than expected tells a stream that is too long from one that is just right.
  out->assign(size_t{expected} + 1, 0);
  strm.next_in = in.data();
  strm.avail_in = in.size();
  strm.next_out = out->data();
  strm.avail_out = out->size();
  const lzma_ret r = lzma_code(&strm, LZMA_FINISH);
  const uint64_t produced = strm.total_out;
  lzma_end(&strm);
  out->resize(static_cast<size_t>(produced));
  if (produced != expected) {
    *why = "it decodes to " + std::string(produced > expected ? "more than " : "") + std::to_string(produced) +
           " bytes, not " + std::to_string(expected);
    if (r != LZMA_STREAM_END && r != LZMA_OK) *why += " (decoder error " + std::to_string(r) + ")";
    return false;
  }
  if (r != LZMA_STREAM_END) {
    *why = r == LZMA_FORMAT_ERROR ? "it is not an .lzma stream"
           : r == LZMA_DATA_ERROR ? "the stream is corrupt"
           : r == LZMA_BUF_ERROR  ? "the stream is cut short"
                                  : "decoder error " + std::to_string(r);
    return false;
  }
  return true;
}

// Format 1 and a plain "transferraw": the blocks appended to RAM. label begins the log line when all came.
bool ReceiveIntoRam(Session& s, const char* what, uint32_t total, const std::string& label) {
  std::vector<uint8_t>& ram = s.receiver.ram();
  const size_t before = ram.size();
  const Outcome o = ReceivePlainBlocks(s, what, total, ram, [] { return true; });
  if (o == Outcome::kDone) {
    s.Log(label + ": stored at RAM " + std::to_string(before) + " (RAM now " + std::to_string(ram.size()) +
          " bytes)");
  }
  return o != Outcome::kStopped;
}

}  // namespace

bool HandleTransfer(Session& s, const Words& w) {
  std::vector<uint8_t>& ram = s.receiver.ram();
  uint32_t total = 0;
  const int format = s.receiver.TransferFormat();
  if (w.size() != 2 || !ParseU32(w[1], &total)) {
    s.Log("transfer: bad argument" + std::string(format == 1 ? "; answered E" : ""));
    return format == 1 ? s.line.SendByte('E') : true;
  }
  if (format == 2) return ReceivePackets(s, total);
  if (ram.size() + total > Receiver::kRamCapacity) {
    s.Log("transfer " + std::to_string(total) + ": more than RAM holds; answered E");
    return s.line.SendByte('E');
  }
  if (!s.line.SendByte('O')) return false;
  return ReceiveIntoRam(s, "transfer", total, "transfer " + std::to_string(total) + " (format 1)");
}

bool HandleTransferRaw(Session& s, const Words& w) {
  std::vector<uint8_t>& ram = s.receiver.ram();
  const bool zipped = w.size() == 4 && w[1] == "-z";
  uint32_t unpacked = 0, total = 0;
  const bool argsRight = zipped ? ParseU32(w[2], &unpacked) && ParseU32(w[3], &total)
                                : w.size() == 2 && ParseU32(w[1], &total);
  if (!argsRight) {
    s.Log("transferraw: bad arguments; answered E");
    return s.line.SendByte('E');
  }
  if (ram.size() + std::max(total, unpacked) > Receiver::kRamCapacity) {
    s.Log("transferraw: " + std::to_string(std::max(total, unpacked)) + " bytes are more than RAM holds; answered E");
    return s.line.SendByte('E');
  }
  if (!s.line.SendByte('O')) return false;
  if (!zipped) return ReceiveIntoRam(s, "transferraw", total, "transferraw " + std::to_string(total));
  const size_t before = ram.size();
  std::vector<uint8_t> stream, decoded;
  auto decode = [&] {
    std::string why;
    if (DecodeLzmaAlone(stream, unpacked, &decoded, &why)) return true;
    s.Log("transferraw -z: the " + std::to_string(stream.size()) + "-byte stream is refused: " + why +
          "; last block answered '?'");
    return false;
  };
  if (total == 0) {
    // No block to answer: an empty stream is no .lzma stream; there is nothing to refuse it with either.
    s.Log("transferraw -z: empty stream; nothing stored");
    return true;
  }
  const Outcome o = ReceivePlainBlocks(s, "transferraw -z", total, stream, decode);
  if (o == Outcome::kDone) {
    ram.insert(ram.end(), decoded.begin(), decoded.end());
    s.Log("transferraw -z " + std::to_string(unpacked) + " " + std::to_string(total) + ": decoded and stored at RAM " +
          std::to_string(before) + " (RAM now " + std::to_string(ram.size()) + " bytes)");
  }
  return o != Outcome::kStopped;
}

// After a finished format-2 transfer, an 'H' that starts a command line is the PC repeating a block whose
// acknowledgement it did not take.
bool HandleLatePacket(Session& s) {
  Receiver::LatePackets& late = s.receiver.latePackets;
  uint32_t highest = BlockCount(late.length);
  int forced = 0;
  s.Log("transfer: a packet header after the last block (a repeat)");
  const Outcome o = ServePacket(s, late.regionStart, late.length, &highest, &forced);
  if (o == Outcome::kAbandoned) late.open = false;
  return o != Outcome::kStopped;
}

}  // namespace torvel::sim
