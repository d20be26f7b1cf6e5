// The packet checks and place bookkeeping of the flash dump, without a line.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/bytes.h"
#include "image/crc.h"
#include "protocol/dump_packet.h"

namespace torvel {
namespace {

// Takes the vector by value so that brace lists can be passed directly in the expectations.
uint32_t CrcOf(std::vector<uint8_t> bytes) { return Crc32Mpeg2(bytes.data(), bytes.size()); }

// DumpCheckWord(v) is the CRC of v's four bytes least significant first: 1024 = 0x400 gives the
// bytes 00 04 00 00.
TEST(DumpCheckWord, IsTheCrcOfTheValueLeastSignificantByteFirst) {
  EXPECT_EQ(DumpCheckWord(1), CrcOf({0x01, 0x00, 0x00, 0x00}));
  EXPECT_EQ(DumpCheckWord(1024), CrcOf({0x00, 0x04, 0x00, 0x00}));
  EXPECT_NE(DumpCheckWord(1024), CrcOf({0x00, 0x00, 0x04, 0x00}));  // not the order the value travels in

  // DumpCheckWordsHold needs both check words to match their values; one flipped bit in the first,
  // or a word for 1023 in place of 1024, fails it.
  EXPECT_TRUE(DumpCheckWordsHold(1, 1024, DumpCheckWord(1), DumpCheckWord(1024)));
  EXPECT_FALSE(DumpCheckWordsHold(1, 1024, DumpCheckWord(1) ^ 1, DumpCheckWord(1024)));
  EXPECT_FALSE(DumpCheckWordsHold(1, 1024, DumpCheckWord(1), DumpCheckWord(1023)));
}

// The check a blank packet carries: the CRC of the marker's kBlankMarkerSize bytes.
uint32_t MarkerCrc() { return Crc32Mpeg2(reinterpret_cast<const uint8_t*>(kBlankMarker), kBlankMarkerSize); }

// Marker, then its CRC big-endian right after it, zero-padded to kBlankPacketSize; the default
// argument lets a case pass a wrong check.
std::vector<uint8_t> BlankPacket(uint32_t crc = MarkerCrc()) {
  std::vector<uint8_t> p(kBlankMarker, kBlankMarker + kBlankMarkerSize);
  p.resize(kBlankPacketSize);
  WriteBe32(p.data() + kBlankMarkerSize, crc);
  return p;
}

// A data packet is the data followed by its CRC big-endian; crcFlip XORs bits into that CRC to
// make a bad packet.
std::vector<uint8_t> DataPacket(std::vector<uint8_t> data, uint32_t crcFlip = 0) {
  const uint32_t crc = CrcOf(data) ^ crcFlip;
  data.resize(data.size() + 4);
  WriteBe32(data.data() + data.size() - 4, crc);
  return data;
}

// The first n bytes, as a receiver holds them before the rest arrives; n must not exceed the
// vector's size.
std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n));
}

TEST(PacketHead, ReadsNoFurtherThanEitherFormOfThePacketEnds) {
  // The head is length + 4 bytes (data and CRC) capped at 12: length 3 gives 7 and 8 gives 12, and
  // 0xFFFFFFFF gives 12 although length + 4 would wrap to 3 in 32 bits.
  const std::pair<uint32_t, uint32_t> cases[] = {{0, 4},  {3, 7},   {7, 11},    {8, 12},
                                                 {11, 12}, {12, 12}, {1024, 12}, {0xFFFFFFFF, 12}};
  for (const auto& [length, head] : cases) EXPECT_EQ(PacketHeadLength(length), head) << length;
}

TEST(PacketHead, TellsBlankDataBadAndNotYetKnown) {
  const std::vector<uint8_t> data5 = {0x5A, 1, 2, 3, 4};
  std::vector<uint8_t> notMarker = BlankPacket();
  notMarker[7] = 'X';  // "BLANKPCX": ordinary data
  struct Case {
    const char* what;
    std::vector<uint8_t> head;
    uint32_t length;
    PacketKind kind;
  };
  const std::vector<Case> cases = {
      {"blank", BlankPacket(), 1024, PacketKind::Blank},
      {"marker with a wrong check", BlankPacket(MarkerCrc() ^ 0x100), 1024, PacketKind::Bad},
      {"data beginning like the marker", notMarker, 1024, PacketKind::Data},
      {"data of 10 bytes, first 12 of 14", Prefix(DataPacket(std::vector<uint8_t>(10, 7)), 12), 10,
       PacketKind::Data},
      {"short data with its CRC", DataPacket(data5), 5, PacketKind::Data},
      {"short data with a wrong CRC", DataPacket(data5, 1), 5, PacketKind::Bad},
      {"empty data: the CRC of nothing", DataPacket({}), 0, PacketKind::Data},
      {"short blank, first 9 bytes", Prefix(BlankPacket(), 9), 5, PacketKind::Unsure},
      {"short blank, first 7 bytes", Prefix(BlankPacket(), 7), 3, PacketKind::Unsure},
      {"short blank, all 12", BlankPacket(), 5, PacketKind::Blank},
      {"short blank with a wrong check", BlankPacket(MarkerCrc() ^ 1), 3, PacketKind::Bad},
      {"12 bytes of a short packet, no marker", notMarker, 3, PacketKind::Bad},
      {"a head of the wrong size", Prefix(BlankPacket(), 5), 1024, PacketKind::Bad},
  };
  // The head's size is passed separately. A head whose size differs from PacketHeadLength(length)
  // is Bad, like 5 bytes for a length of 1024. A head that matches the start of the marker without
  // settling the question is Unsure. A full blank head is Blank even for a short length, and
  // twelve bytes with no marker for a length of 3 are Bad.
  for (const Case& c : cases) EXPECT_EQ(ClassifyPacketHead(c.head.data(), c.head.size(), c.length), c.kind) << c.what;
}

TEST(PacketHead, DataPacketIntactComparesTheCrcAfterTheData) {
  // The CRC is read big-endian from the four bytes right after the given length of data.
  EXPECT_TRUE(DataPacketIntact(DataPacket({1, 2, 3}).data(), 3));
  EXPECT_FALSE(DataPacketIntact(DataPacket({1, 2, 3}, 0x80000000).data(), 3));
  EXPECT_TRUE(DataPacketIntact(DataPacket({}).data(), 0));  // the CRC of nothing is the preset
}

TEST(DumpStatus, StatusByteNumberAndCrcOfBoth) {
  // The status is one byte, 'O' when accepted and 'E' when refused, followed by the number
  // big-endian and then the CRC of those five bytes.
  const auto status = BuildDumpStatus(true, 3);
  EXPECT_EQ(std::vector<uint8_t>(status.begin(), status.begin() + 5), (std::vector<uint8_t>{'O', 0, 0, 0, 3}));
  // Nine bytes whose CRC runs to zero: the same trailer property as in the CRC tests.
  EXPECT_EQ(Crc32Mpeg2(status.data(), status.size()), 0u);  // data followed by its own CRC

  const auto refused = BuildDumpStatus(false, 0x01020304);
  EXPECT_EQ(std::vector<uint8_t>(refused.begin(), refused.begin() + 5),
            (std::vector<uint8_t>{'E', 1, 2, 3, 4}));
  EXPECT_EQ(ReadBe32(refused.data() + 5), Crc32Mpeg2(refused.data(), 5));
}

TEST(DumpPlaces, APacketFitsOnlyItsWholePlaceInsideTheImage) {
  // 2560 bytes split into 1024-byte places: two full places and a last one of 512 bytes.
  const DumpPlaces places(2 * 1024 + 512);
  ASSERT_EQ(places.PlaceCount(), 3u);
  struct Case {
    uint32_t number, length;
    bool fits;
  };
  // A packet fits only if its number names a place in the image and its length equals that place's
  // size exactly. 0x400000 * 1024 is 2^32, which wraps to 0 in 32 bits and must not be taken as
  // place 0.
  const Case cases[] = {
      {0, 1024, true},  {1, 1024, true},         {2, 512, true},
      {2, 1024, false},  // would end past the image
      {3, 0, false},     {3, 512, false},        // past the image
      {0, 2048, false},  // larger than the packet buffer
      {0, 10, false},    // shorter than its place: nothing else could fill the rest
      {0xFFFFFFFF, 1024, false}, {0x400000, 1024, false},  // n * 1024 beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(places.Fits(c.number, c.length), c.fits) << c.number << " " << c.length;
  }
}

// Received sums the sizes of the distinct places marked, so marking place 0 twice and place 1
// three times counts 2 * 1024 = 2048 bytes.
TEST(DumpPlaces, ARepeatedPacketCountsOnceAndLeavesTheHoleOpen) {
  DumpPlaces places(3 * 1024);
  places.Mark(0);
  places.Mark(0);
  places.Mark(1);
  places.Mark(1);
  places.Mark(1);
  EXPECT_EQ(places.Received(), 2048u);
  EXPECT_FALSE(places.Complete());
  places.Mark(2);
  EXPECT_TRUE(places.Complete());
  EXPECT_EQ(places.Received(), 3072u);
}

TEST(DumpPlaces, EmptyAndTinyImages) {
  // An image of 0 bytes has no places, is complete from the start, and accepts no packet, not even
  // one of length 0.
  const DumpPlaces empty(0);
  EXPECT_EQ(empty.PlaceCount(), 0u);
  EXPECT_TRUE(empty.Complete());
  EXPECT_FALSE(empty.Fits(0, 0));

  // An image smaller than one place has a single place of exactly its own size: 50 bytes here.
  DumpPlaces tiny(50);
  EXPECT_TRUE(tiny.Fits(0, 50));
  EXPECT_FALSE(tiny.Complete());
  tiny.Mark(0);
  EXPECT_TRUE(tiny.Complete());
  EXPECT_EQ(PacketedDumpPercent(tiny.Received(), 50), 100);
}

TEST(DumpProgress, PercentagesNeverDivideByZeroNorOverflow) {
  EXPECT_EQ(PacketedDumpPercent(0, 0), 0);
  EXPECT_EQ(PacketedDumpPercent(25, 50), 50);
  EXPECT_EQ(PacketedDumpPercent(0x80000, 0x80000), 100);
  EXPECT_EQ(PacketedDumpPercent(0x40000, 0x80000), 50);
  // 0xFFFFFC00 * 100 does not fit in 32 bits, yet 99 comes out, so the product is formed wider and
  // the quotient is truncated (99.99997 becomes 99).
  EXPECT_EQ(PacketedDumpPercent(0xFFFFFC00u, 0xFFFFFFFFu), 99);
  EXPECT_EQ(PacketedDumpPercent(0xFFFFFFFFu, 0xFFFFFFFFu), 100);

  EXPECT_EQ(PlainDumpStep(0), 1u);
  // The steps agree with size / 100 rounded up and at least 1: 2097152 / 100 = 20971.52 gives
  // 20972, and 0 gives 1.
  EXPECT_EQ(PlainDumpStep(0x200000), 20972u);
  EXPECT_EQ(PlainDumpStep(0xFFFFFFFF), 42949673u);
}

TEST(DumpBuffer, ImagePlusCrcMustFitIn32Bits) {
  // The buffer holds the image and its 4-byte CRC: 0xFFFFFFFB + 4 = 0xFFFFFFFF still fits, and
  // 0xFFFFFFFC + 4 would wrap to 0, so it is refused.
  uint32_t size = 0;
  EXPECT_TRUE(DumpBufferSize(0, size));
  EXPECT_EQ(size, 4u);
  EXPECT_TRUE(DumpBufferSize(0xFFFFFFFB, size));
  EXPECT_EQ(size, 0xFFFFFFFFu);
  EXPECT_FALSE(DumpBufferSize(0xFFFFFFFC, size));
  EXPECT_FALSE(DumpBufferSize(0xFFFFFFFF, size));
}

}  // namespace
}  // namespace torvel
