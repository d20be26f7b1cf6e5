/*
 * Tests for walking a chained image from header to header, for finding one chunk in it, and for
 * deciding whether a file chosen for a receiver chunk is taken as a bare payload or as an image.
 * BuildImage writes chunks with real checksums and 0xFF padding up to each slot. FindChunkInImage
 * and WalkImage then run on the same bytes, once from a file in a per-test temporary directory and
 * once from memory, and both runs must agree. The Assign fixture passes DecideChunkFile's decision
 * through a recording front end the way a real front end does. It checks the messages shown and
 * that a refused file leaves the earlier ChunkSelection as it was.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"
#include "image/chunk_file.h"
#include "image/image_walk.h"
#include "support/recording_frontend.h"
#include "workflow/image_texts.h"

namespace torvel {
namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kBoot = kIdBootLoader;   // 0xE3000010
constexpr uint32_t kMain = 0x03FC0100;      // 0x03 + 0xFC = 0xFF
constexpr uint32_t kLast = kIdNoCrcChunk;   // 0x04FB0100
// Obeys the id rule but appears in no case image, so looking for it fails without the walk itself
// finding a problem.
constexpr uint32_t kOther = 0x807F0000;     // 0x80 + 0x7F = 0xFF

// One chunk for BuildImage. The header's length field is 112 + payload because the checksum covers
// the header from offset 16 (112 of its 128 bytes) and the payload after it.
struct Chunk {
  Chunk(uint32_t id, uint32_t slot, uint32_t payload = 32, std::string version = "", bool noCrc = false)
      : id(id), slot(slot), payload(payload), version(std::move(version)), noCrc(noCrc) {}
  uint32_t id;
  uint32_t slot;     // offset to the next header; 0 for the last chunk
  uint32_t payload;  // length = 112 + payload
  std::string version;
  bool noCrc;
};

// A chained image: header, payload (pseudo-random), 0xFF padding up to the slot.
Bytes BuildImage(const std::vector<Chunk>& chunks) {
  Bytes image;
  // One seed runs through the whole image, so each chunk's payload differs and a flipped byte
  // changes its checksum.
  uint8_t seed = 1;
  for (const Chunk& c : chunks) {
    const size_t at = image.size();
    image.resize(at + kChunkHeaderSize + c.payload, 0);
    uint8_t* h = &image[at];
    WriteBe32(h + 0, c.id);
    WriteBe32(h + 4, 112 + c.payload);
    WriteBe32(h + 8, c.slot);
    std::memcpy(h + 16, "chunk", 5);
    // At most 16 version bytes are copied; shorter text leaves the rest of the field zero.
    std::memcpy(h + 32, c.version.data(), std::min<size_t>(c.version.size(), 16));
    for (uint32_t i = 0; i < c.payload; ++i) h[kChunkHeaderSize + i] = seed = static_cast<uint8_t>(seed * 37 + 11);
    // The crc field is written last because it covers the name, version and payload written before
    // it: 112 + payload bytes from offset 16.
    WriteBe32(h + 12, c.noCrc ? kNcrc : Crc32Mpeg2(h + 16, 112 + c.payload));
    // A slot of 0 leaves the chunk unpadded, so it ends the image as the last chunk must.
    if (c.slot != 0) image.resize(at + c.slot, 0xFF);
  }
  return image;
}

// Three chunks: boot loader (slot 0x200), main code (slot 0x300), last chunk 0x04FB0100 "NCRC".
std::vector<Chunk> SoundChunks(const std::string& bootVersion = "V1.20") {
  // The last chunk's payload of 0x2F0 - 112 gives a length of 0x2F0, and length + 16 = 0x300 is
  // the byte count the walk reports for it.
  return {{kBoot, 0x200, 64, bootVersion}, {kMain, 0x300, 200}, {kLast, 0, 0x2F0 - 112, "", true}};
}

// A bare header with zeroed text fields, joined with Concat to filler bytes to make images no
// builder would produce.
Bytes Header(uint32_t id, uint32_t length, uint32_t offset, uint32_t crc) {
  Bytes h(kChunkHeaderSize, 0);
  WriteBe32(&h[0], id);
  WriteBe32(&h[4], length);
  WriteBe32(&h[8], offset);
  WriteBe32(&h[12], crc);
  return h;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/torvel-walk-XXXXXX";
    // mkdtemp replaces the Xs with a unique name; the ASSERT ends the test before dir_ is used if
    // no directory could be made.
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writing under a name already used replaces that file. The temporary ofstream is closed at the
  // end of the statement, before the path is returned.
  std::string Write(const Bytes& bytes, const std::string& name = "image.bin") {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::string dir_;
};

// ---------------------------------------------------------------------------------------------------------
// The walk and the chunk match

struct FindCase {
  const char* what;
  Bytes image;
  uint32_t wanted;
  bool found;
  uint32_t fileOffset;  // also checked when not found: the out-arguments keep the last match
  uint32_t byteCount;
};

// Flips only the lowest bit, enough to break a checksum over a byte that it covers.
Bytes WithCorruptByte(Bytes image, size_t at) {
  image[at] ^= 0x01;
  return image;
}

Bytes Truncated(Bytes image, size_t length) {
  image.resize(length);
  return image;
}

// Preloaded into the out-arguments so that "never written" can be told apart from any value the
// search writes.
const uint32_t kUntouched = 0xDEADBEEF;

// Worked cases: main code sits at 0x200 with a slot of 0x300, and the last chunk at 0x500 counts
// length + 16 = 0x300 bytes. A match is reported found only when the whole chain is sound. A
// repeated id reports its later place, 0x500. A no-CRC chunk may claim more bytes than the file
// holds. Length 0xF1 + 16 = 0x101 spills out of a slot of 0x100.
std::vector<FindCase> FindCases() {
  const Bytes sound = BuildImage(SoundChunks());
  return {
      {"sound chain, boot loader", sound, kBoot, true, 0, 0x200},
      {"sound chain, main code", sound, kMain, true, 0x200, 0x300},
      {"0x04FB0100 takes length + 16", sound, kLast, true, 0x500, 0x300},
      {"other last chunk takes its offset 0", BuildImage({{kBoot, 0x200}, {kMain, 0, 100}}), kMain, true, 0x200, 0},
      {"id not in the image", sound, kOther, false, kUntouched, kUntouched},
      {"chain stops right after a complete chunk",
       BuildImage({{kBoot, 0x200}, {kMain, 0x300, 200}}), kBoot, false, 0, 0x200},
      {"chain stops inside a header", Truncated(sound, 0x500 + 100), kMain, false, 0x200, 0x300},
      {"bad checksum after the wanted chunk", WithCorruptByte(sound, 0x200 + 128 + 5), kBoot, false, 0, 0x200},
      {"bad checksum in the header's covered bytes", WithCorruptByte(sound, 20), kBoot, false, kUntouched,
       kUntouched},
      {"wanted chunk twice: the later one counts",
       BuildImage({{kBoot, 0x200}, {kMain, 0x300}, {kMain, 0x400}, {kLast, 0, 16, "", true}}), kMain, true, 0x500,
       0x400},
      {"NCRC with its length past the end of the file",
       Truncated(BuildImage({{kBoot, 0x200}, {kMain, 0, 0x1000, "", true}}), 0x200 + 128), kMain, true, 0x200, 0},
      {"checksummed length past the end of the file", Truncated(BuildImage({{kBoot, 0x200}, {kMain, 0, 0x1000}}),
                                                                0x200 + 0x800),
       kBoot, false, 0, 0x200},
      {"later id whose two top bytes do not add up to 0xFF", BuildImage({{kBoot, 0x200}, {0x03FD0100, 0}}), kBoot,
       false, 0, 0x200},
      {"first chunk is exempt from the id rule", BuildImage({{0x12345678, 0}}), 0x12345678, true, 0, 0},
      {"offset above 2 MiB", Concat(Header(kMain, 0, 0x200001, kNcrc), Bytes(0x100, 0)), kMain, false,
       kUntouched, kUntouched},
      {"offset of exactly 2 MiB past the end", Concat(Header(kMain, 0, 0x200000, kNcrc), Bytes(0x100, 0)), kMain,
       false, 0, 0x200000},
      {"length beyond the slot", Concat(Header(kMain, 0x100 - 15, 0x100, kNcrc), Bytes(0x100, 0)), kMain, false,
       kUntouched, kUntouched},
      {"empty file", Bytes{}, kMain, false, kUntouched, kUntouched},
      {"file shorter than a header", Bytes(127, 0), kMain, false, kUntouched, kUntouched},
  };
}

// Combines the temporary-directory fixture with the table of FindCases.
class FindChunk : public TempDir, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindChunk, WalksAndMatches) {
  const FindCase& c = GetParam();
  const std::string path = Write(c.image);
  uint32_t fileOffset = kUntouched, byteCount = kUntouched;
  // Filled with 0xFF so a search that copies no version leaves a visible mark.
  std::array<uint8_t, 16> version;
  version.fill(0xFF);
  EXPECT_EQ(FindChunkInImage(path, c.wanted, fileOffset, byteCount, version.data()), c.found);
  EXPECT_EQ(fileOffset, c.fileOffset);
  EXPECT_EQ(byteCount, c.byteCount);

  // The same walk: sound exactly when the match did not fail for another reason than a missing id.
  const WalkResult walk = WalkImage(path);
  // Sound exactly when the id was found or was kOther, the one id no case image holds, so any
  // other miss must come with a walk problem.
  EXPECT_EQ(walk.sound, c.found || c.wanted == kOther);
  EXPECT_EQ(walk.problem == WalkProblem::None, walk.sound);

  // The bytes in memory walk as the file does.
  const WalkResult bytes = WalkImage(c.image.data(), c.image.size());
  EXPECT_EQ(bytes.sound, walk.sound);
  EXPECT_EQ(bytes.problem, walk.problem);
  EXPECT_EQ(bytes.problemAt, walk.problemAt);
  EXPECT_EQ(WalkProblemText(bytes), WalkProblemText(walk));
  EXPECT_EQ(bytes.chunks.size(), walk.chunks.size());
  // Wraps the bytes in memory so the second FindChunkInImage overload walks them as the file was
  // walked.
  BytesSource source(c.image.data(), c.image.size());
  uint32_t memoryOffset = kUntouched, memoryCount = kUntouched;
  EXPECT_EQ(FindChunkInImage(source, c.wanted, memoryOffset, memoryCount, version.data()), c.found);
  EXPECT_EQ(memoryOffset, c.fileOffset);
  EXPECT_EQ(memoryCount, c.byteCount);
}

// Each rule the walk enforces, in the words inspect prints.
TEST(WalkProblemText, NamesTheRuleAndTheHeadersValues) {
  const Bytes sound = BuildImage(SoundChunks());
  Bytes badCrc = sound;
  // Overwrites only the crc field, which lies before the covered bytes, so the computed checksum
  // below is that of the intact image.
  WriteBe32(&badCrc[0x200 + 12], 0x12345678);
  const struct {
    Bytes image;
    std::string text;
  } cases[] = {
      {Bytes(127, 0), "the file is shorter than one chunk header"},
      {Truncated(sound, 0x500 + 100), "the header reaches past the end of the file"},
      {BuildImage({{kBoot, 0x200}, {0x03FD0100, 0}}), "id 0x3FD0100: its first two bytes do not add up to 0xFF"},
      {Concat(Header(kMain, 0, 0x200001, kNcrc), Bytes(0x100, 0)), "offset 0x200001 is larger than 2 MiB"},
      {Concat(Header(kMain, 0x100 - 15, 0x100, kNcrc), Bytes(0x100, 0)),
       "length 0xF1 does not fit in the slot of 0x100 bytes"},
      {Truncated(BuildImage({{kBoot, 0x200}, {kMain, 0, 0x1000}}), 0x200 + 0x800),
       "the checksummed bytes (length 0x1070) reach past the end of the file"},
      {badCrc, "checksum " + std::string() + "0x" + [&] {
         char hex[16];
         // The expected figure is the main chunk's true checksum, over 112 + 200 bytes from its
         // header's offset 16, printed in upper-case hex without leading zeros.
         std::snprintf(hex, sizeof hex, "%X", Crc32Mpeg2(&sound[0x200 + 16], 112 + 200));
         return std::string(hex);
       }() + " does not match the header's 0x12345678"},
  };
  for (const auto& c : cases) {
    const WalkResult walk = WalkImage(c.image.data(), c.image.size());
    EXPECT_FALSE(walk.sound);
    EXPECT_EQ(WalkProblemText(walk), c.text);
  }
  EXPECT_EQ(WalkProblemText(WalkImage(sound.data(), sound.size())), "");
}

// gtest test names allow only letters, digits and underscores, so the case index is used and not
// the descriptions.
INSTANTIATE_TEST_SUITE_P(Images, FindChunk, ::testing::ValuesIn(FindCases()),
                         [](const ::testing::TestParamInfo<FindCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST_F(TempDir, WalkRecordsEveryChunkAndWhereItStopped) {
  const WalkResult sound = WalkImage(Write(BuildImage(SoundChunks())));
  EXPECT_TRUE(sound.sound);
  ASSERT_EQ(sound.chunks.size(), 3u);
  EXPECT_EQ(sound.chunks[1].position, 0x200u);
  EXPECT_EQ(sound.chunks[1].header.id, kMain);
  EXPECT_TRUE(sound.chunks[1].crcChecked);
  // The last chunk carries "NCRC", so the walk records it without a checksum check.
  EXPECT_FALSE(sound.chunks[2].crcChecked);
  EXPECT_EQ(TextOf(sound.chunks[0].header.version), "V1.20");

  // The flipped byte lies in the main chunk's payload, so only the boot loader is recorded and
  // problemAt is the failing chunk's header position, 0x200.
  const WalkResult broken = WalkImage(Write(WithCorruptByte(BuildImage(SoundChunks()), 0x200 + 200)));
  EXPECT_FALSE(broken.sound);
  EXPECT_EQ(broken.chunks.size(), 1u);
  EXPECT_EQ(broken.problemAt, 0x200u);
  EXPECT_EQ(broken.problem, WalkProblem::ChecksumMismatch);
  EXPECT_THAT(WalkProblemText(broken), ::testing::StartsWith("checksum 0x"));

  // The only chunk has a slot of 0x200, so the walk looks for a next header at 0x200, where the
  // file ends.
  const WalkResult ended = WalkImage(Write(BuildImage({{kBoot, 0x200}})));
  EXPECT_FALSE(ended.sound);
  EXPECT_EQ(ended.problemAt, 0x200u);
  EXPECT_EQ(WalkProblemText(ended), "the file ends after a chunk whose offset is not 0 (no last chunk)");

  const WalkResult missing = WalkImage(dir_ + "/missing.bin");
  EXPECT_FALSE(missing.sound);
  EXPECT_EQ(WalkProblemText(missing), "the file can not be opened");
}

TEST_F(TempDir, BootVersionTakesTheRawVersionBytes) {
  // All 16 bytes come over, including whatever follows the text's zero byte: the comparison sees them.
  Bytes image = BuildImage(SoundChunks("V1.20"));
  // Puts a byte behind the version's terminator; the version is covered by the checksum, so the
  // crc field is recomputed to keep the chain sound.
  image[32 + 6] = 'z';
  WriteBe32(&image[12], Crc32Mpeg2(&image[16], 112 + 64));
  std::array<uint8_t, 16> version;
  version.fill(0xFF);
  uint32_t offset = 0, count = 0;
  ASSERT_TRUE(FindChunkInImage(Write(image), kMain, offset, count, version.data()));
  // Found by searching for the main chunk: the version comes from the boot-loader chunk, and all
  // 16 raw bytes arrive with 'z' among them.
  EXPECT_EQ(std::memcmp(version.data(), "V1.20\0z\0\0\0\0\0\0\0\0\0", 16), 0);

  version.fill(0xFF);
  // With no boot-loader chunk in the image, the version buffer is left as it was.
  ASSERT_TRUE(FindChunkInImage(Write(BuildImage({{kMain, 0}})), kMain, offset, count, version.data()));
  EXPECT_EQ(version, (std::array<uint8_t, 16>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // A null version buffer and an empty path both make the search fail.
  EXPECT_FALSE(FindChunkInImage(Write(image), kMain, offset, count, nullptr));
  EXPECT_FALSE(FindChunkInImage("", kMain, offset, count, version.data()));
}

// Headers that would take a walk in 32-bit sums outside the file or round in a circle.
TEST_F(TempDir, HostileHeadersNeverLeaveTheFile) {
  const std::vector<Bytes> images = {
      // length + 16 wraps to below the file's length in 32 bits
      Concat(Header(kMain, 0xFFFFFFFF, 0, 0x12345678), Bytes(64, 0)),
      Concat(Header(kMain, 0xFFFFFFF0, 0, 0x12345678), Bytes(64, 0)),
      // an offset below 16 passes the slot rule (offset - 16 wraps) and steps a byte at a time
      Concat(Header(0x00FF00FF, 0, 1, kNcrc), Bytes(256, 0xFF)),
  };
  for (const Bytes& image : images) {
    const std::string path = Write(image);
    uint32_t offset = 0, count = 0;
    std::array<uint8_t, 16> version{};
    // Each image must end the walk with a failure instead of reading outside the file or looping.
    EXPECT_FALSE(FindChunkInImage(path, kMain, offset, count, version.data()));
    EXPECT_FALSE(WalkImage(path).sound);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Assigning a file to a receiver chunk

ChunkHeader ReceiverChunk(uint32_t id, uint32_t offset, uint32_t length = 0x100) {
  ChunkHeader h;
  h.id = id;
  h.offset = offset;
  h.length = length;
  return h;
}

// A zero-padded 16-byte version field; longer text is cut to 16 bytes.
HeaderText Version(const std::string& text) {
  HeaderText v{};
  std::memcpy(v.data(), text.data(), std::min<size_t>(text.size(), 16));
  return v;
}

const Message& Box(const std::vector<Message>& boxes, size_t i) { return boxes.at(i); }

// What a front end does with the decision: shows its messages in order and takes the row when accepted.
bool AssignChunkFile(test::RecordingFrontend& ui, const std::string& path, const ChunkHeader& chunk,
                     const HeaderText& version, ChunkSelection& row, bool force = false) {
  const ChunkFileDecision decision = DecideChunkFile(path, chunk, version, row, force);
  for (const Message& message : ChunkFileMessages(decision)) ui.ShowMessage(message);
  // The row is replaced only on acceptance, which the tests observe through ExpectSame(row,
  // Chosen()).
  if (decision.Accepted()) row = decision.row;
  return decision.Accepted();
}

class Assign : public TempDir {
 protected:
  // An earlier selection with distinctive values, so any change made by a refused file shows.
  ChunkSelection Chosen() const { return ChunkSelection{"/old/file.bin", 0x1234, 0x5678, 1}; }

  static void ExpectSame(const ChunkSelection& a, const ChunkSelection& b) {
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.fileOffset, b.fileOffset);
    EXPECT_EQ(a.byteCount, b.byteCount);
    EXPECT_EQ(a.headerInFile, b.headerInFile);
  }

  test::RecordingFrontend ui_;
};

struct SizeCase {
  uint32_t offset, length;  // the receiver's chunk
  size_t fileSize;
  enum { kPayload, kImage, kTooLarge, kEmpty } kind;
};

TEST_F(Assign, SizeDecidesBetweenPayloadAndImageFiles) {
  // With offset 0x10000 the slot is 0x10000, and a payload may take up to 0x10000 - 128 = 0xFF80
  // bytes. Files from 0xFF81 to slot + 128 = 0x10080 are too large, and only from 0x10081 up is a
  // file walked as an image. With offset 0 and length 0x1F0, the slot of 0x200 gives the limits
  // 0x180 and 0x280.
  const SizeCase cases[] = {
      {0x10000, 0x100, 0xFF80, SizeCase::kPayload},  {0x10000, 0x100, 0, SizeCase::kEmpty},
      {0x10000, 0x100, 0xFF81, SizeCase::kTooLarge}, {0x10000, 0x100, 0x10080, SizeCase::kTooLarge},
      {0x10000, 0x100, 0x10081, SizeCase::kImage},   {0, 0x1F0, 300, SizeCase::kPayload},
      {0, 0x1F0, 0x181, SizeCase::kTooLarge},        {0, 0x1F0, 641, SizeCase::kImage},
      {0, 0x10, 10, SizeCase::kTooLarge},  // a slot of 0x20 has no room even for the header
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " length " << c.length << " file " << c.fileSize);
    test::RecordingFrontend ui;
    const std::string path = Write(Bytes(c.fileSize, 0x5A));
    ChunkSelection row = Chosen();
    const ChunkHeader chunk = ReceiverChunk(kMain, c.offset, c.length);
    const bool ok = AssignChunkFile(ui, path, chunk, Version("V1.20"), row);
    const std::vector<Message> boxes = ui.Messages();
    switch (c.kind) {
      case SizeCase::kPayload:
        EXPECT_TRUE(ok);
        EXPECT_TRUE(boxes.empty());
        // An accepted payload starts at file offset 0, fills the whole slot and carries no header
        // in the file.
        ExpectSame(row, ChunkSelection{path, 0, SlotSize(chunk), 0});
        break;
      case SizeCase::kImage:  // walked as an image, which these bytes are not
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "could not find corresponding chunk.");
        ExpectSame(row, Chosen());
        break;
      case SizeCase::kEmpty:
        EXPECT_FALSE(ok);
        EXPECT_THAT(ui.MessageTexts(), ElementsAre(path + " is empty."));
        ExpectSame(row, Chosen());
        break;
      case SizeCase::kTooLarge:
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "File is too large for this chunk.");
        ExpectSame(row, Chosen());
        break;
    }
    // Every message from the size check is an application-owned box with an exclamation icon.
    for (const Message& m : boxes) {
      EXPECT_EQ(m.owner, BoxOwner::Application);
      EXPECT_EQ(m.icon, Icon::Exclamation);
    }
  }
}

TEST_F(Assign, ImageFileGivesTheChunkWhenBootLoaderVersionsAgree) {
  // Only the first 8 bytes are compared: ABCDEFGH1 and ABCDEFGH2 agree.
  const std::string path = Write(BuildImage(SoundChunks("ABCDEFGH2")));
  ChunkSelection row;
  // The row takes the main chunk's place in the file (0x200), its slot (0x300) and the flag that
  // the header is in the file.
  ASSERT_TRUE(AssignChunkFile(ui_, path, ReceiverChunk(kMain, 0x80), Version("ABCDEFGH1"), row));
  ExpectSame(row, ChunkSelection{path, 0x200, 0x300, 1});
  EXPECT_THAT(ui_.MessageTexts(), ElementsAre("Slave: ABCDEFGH1, Local: ABCDEFGH2"));
  EXPECT_EQ(Box(ui_.Messages(), 0).kind, MessageKind::Notice);  // no trouble: a terminal prints it on stdout
  EXPECT_EQ(Box(ui_.Messages(), 0).owner, BoxOwner::Application);
  EXPECT_EQ(Box(ui_.Messages(), 0).icon, Icon::Exclamation);
}

// An image whose last chunk, id, carries no checksum and a length of 0xFFFFFF00 in its header.
Bytes HugeLastChunk(uint32_t id) {
  Bytes image = BuildImage({{kBoot, 0x200, 64, "V1.20"}, {id, 0, 16, "", true}});
  const size_t lengthField = 0x200 + 4;
  for (size_t i = 0; i < 4; ++i) image[lengthField + i] = i < 3 ? 0xFF : 0x00;
  return image;
}

TEST_F(Assign, RefusedImageLeavesAChosenRowWhole) {
  struct Refusal {
    const char* what;
    Bytes image;
    std::vector<std::string> texts;
  };
  // "V1.20" and "V1.20b" differ at their sixth byte, a zero against 'b'. In the second image the
  // flipped byte lies in the third chunk's covered bytes, so the chain fails after the main chunk
  // was found.
  const Refusal refusals[] = {
      {"versions differ in their first 8 bytes", BuildImage(SoundChunks("V1.20b")),
       {"Slave: V1.20, Local: V1.20b", "Bootloader version not compitable."}},
      {"chunk found, then a bad checksum",
       WithCorruptByte(BuildImage({{kBoot, 0x200, 64, "V1.20"}, {kMain, 0x300, 200}, {kOther, 0, 64}}),
                       0x500 + 128 + 5),
       {"could not find corresponding chunk."}},
      {"image without a boot-loader chunk", BuildImage({{kMain, 0x300, 200}, {kLast, 0, 16, "", true}}),
       {"Slave: V1.20, Local: \\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF\\xFF"
        "\\xFF",  // erased bytes shown as they are, not as replacement characters
        "Bootloader version not compitable."}},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    test::RecordingFrontend ui;
    ChunkSelection row = Chosen();
    EXPECT_FALSE(AssignChunkFile(ui, Write(r.image), ReceiverChunk(kMain, 0x80), Version("V1.20"), row));
    ExpectSame(row, Chosen());
    EXPECT_EQ(ui.MessageTexts(), r.texts);
  }
}

// The no-checksum chunk is sent as its header's length + 16 bytes: a huge length is refused when the file is
// chosen, before the transfer could allocate and fill it.
TEST_F(Assign, HugeLengthOfTheNoChecksumChunkIsRefused) {
  ChunkSelection row = Chosen();
  EXPECT_FALSE(AssignChunkFile(ui_, Write(HugeLastChunk(kLast)), ReceiverChunk(kLast, 0), Version("V1.20"), row));
  ExpectSame(row, Chosen());
  // The figure is length + 16: 0xFFFFFF00 = 4294967040, plus 16 gives 4294967056.
  EXPECT_EQ(ui_.MessageTexts(), std::vector<std::string>{
                                    "The chunk in this file is 4294967056 bytes long, more than the largest flash "
                                    "(2097152 bytes)."});
}

// A payload-sized file that is the first part of an image, or nothing at all, would burn the wrong bytes into
// the chunk's place: refused unless forced, when it is taken as a payload like any other.
TEST_F(Assign, CutImageAndEmptyFileAreNoPayloads) {
  const Bytes image = BuildImage(SoundChunks());
  // Only the offset matters for the row: SlotSize of this header equals SlotSize of the named copy
  // passed below.
  const ChunkHeader chunk = ReceiverChunk(kMain, 0x10000);
  HeaderText mainName{};
  std::memcpy(mainName.data(), "MAINCODE", 8);
  ChunkHeader named = chunk;
  named.name = mainName;
  const struct {
    const char* what;
    Bytes file;
    std::string text;  // empty: a payload
  } cases[] = {
      {"image cut inside its second chunk", Truncated(image, 0x300), "begins with the chunk chunk: it is an image "
                                                                     "cut short, not a payload of MAINCODE."},
      {"only the first chunk, whole", Truncated(image, 0x200), "begins with the chunk chunk: it is an image cut "
                                                               "short, not a payload of MAINCODE."},
      {"empty", Bytes{}, "is empty."},
      {"first chunk's checksum broken", WithCorruptByte(Truncated(image, 0x300), 100), ""},
      {"cut inside the first chunk's covered bytes", Truncated(image, 100 + 16), ""},
      {"first chunk without a checksum", BuildImage({{kMain, 0x200, 64, "", true}}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.file);
    // Each file is tried unforced and forced; forcing accepts every file in the table as a payload
    // without a message.
    for (bool force : {false, true}) {
      test::RecordingFrontend ui;
      ChunkSelection row = Chosen();
      const bool ok = AssignChunkFile(ui, path, named, Version("V1.20"), row, force);
      if (c.text.empty() || force) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(ui.Messages().empty());
        ExpectSame(row, ChunkSelection{path, 0, SlotSize(chunk), 0});
      } else {
        EXPECT_FALSE(ok);
        EXPECT_THAT(ui.MessageTexts(), ElementsAre(path + " " + c.text));
        ExpectSame(row, Chosen());
      }
    }
  }
}

TEST_F(Assign, FileThatCanNotBeOpened) {
  ChunkSelection row = Chosen();
  EXPECT_FALSE(AssignChunkFile(ui_, dir_ + "/missing.bin", ReceiverChunk(kMain, 0x10000), Version("V1.20"), row));
  // A directory cannot be opened as a file either, and gets the same message.
  EXPECT_FALSE(AssignChunkFile(ui_, dir_, ReceiverChunk(kMain, 0x10000), Version("V1.20"), row));  // a folder
  ExpectSame(row, Chosen());
  ASSERT_EQ(ui_.Messages().size(), 2u);
  for (const Message& m : ui_.Messages()) {
    EXPECT_EQ(m.text, "Can not open file!");
    EXPECT_EQ(m.owner, BoxOwner::Application);
    // A file that cannot be opened is shown with the error icon, where the size messages use the
    // exclamation icon.
    EXPECT_EQ(m.icon, Icon::Error);
  }
}

TEST(ClearChunkFile, DropsTheFileButKeepsTheHeaderFlag) {
  ChunkSelection row{"/some/file.bin", 0x200, 0x300, 1};
  // Drops the path and zeroes offset and count, but keeps headerInFile as it was.
  ClearChunkFile(row);
  EXPECT_FALSE(row.Chosen());
  EXPECT_EQ(row.fileOffset, 0u);
  EXPECT_EQ(row.byteCount, 0u);
  EXPECT_TRUE(row.headerInFile);

  // An empty path counts as no file chosen, so the call leaves offset and count at their values.
  ChunkSelection unchosen{"", 7, 8, 0};  // no file: nothing changes
  ClearChunkFile(unchosen);
  EXPECT_EQ(unchosen.fileOffset, 7u);
  EXPECT_EQ(unchosen.byteCount, 8u);
}

}  // namespace
}  // namespace torvel
