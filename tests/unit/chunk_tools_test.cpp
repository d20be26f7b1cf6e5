// The chunk tools' pure parts: payload file names, the manifest reader, taking a chain apart and building it
// again, and comparing two chains.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bytes.h"
#include "image/chunk_file.h"
#include "image/chunk_manifest.h"
#include "image/chunk_tools.h"
#include "image/crc.h"
#include "image/file_names.h"
#include "sim/image_builder.h"
#include "support/sample_flash.h"

namespace torvel {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = ManifestProblem::Kind;

// A backup: the chain at the start of an erased 2 MiB flash.
Bytes BackupOf(const Bytes& image) {
  // The 0xFF bytes stand for erased flash. The image must fit within kLargestFlashBytes because it
  // is copied over the start.
  Bytes flash(kLargestFlashBytes, 0xFF);
  std::copy(image.begin(), image.end(), flash.begin());
  return flash;
}

ChunkHeader Named(const std::string& name) {
  ChunkHeader h;
  // Copies at most 16 bytes, so SEVENTEEN_LETTERS loses its final S and a shorter name leaves the
  // rest of the field as the header's default.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 16), h.name.begin());
  return h;
}

TEST(PayloadFileName, EveryCharacterUnfitForAFileNameBecomesAnUnderscore) {
  const struct {
    size_t index;
    std::string name;
    std::string file;
  } cases[] = {
      {0, "BOOTLOADER", "00-BOOTLOADER.bin"},
      {7, "main-1.2_x", "07-main-1.2_x.bin"},
      {123, "CH LIST", "123-CH_LIST.bin"},
      {1, "../../etc/pwd", "01-.._.._etc_pwd.bin"},
      {2, "..", "02-...bin"},
      {3, "a\\b:c*d?e\"f<g>|", "03-a_b_c_d_e_f_g__.bin"},
      {4, "SEVENTEEN_LETTERS", "04-SEVENTEEN_LETTER.bin"},  // a name field holds 16 bytes
      {4, std::string("x\ty\x1b[2J\x7f", 8), "04-x_y__2J_.bin"},
      {5, "\xD9\x82\xD9\x86", "05-____.bin"},
      {6, "", "06-.bin"},
  };
  for (const auto& c : cases) {
    // Each produced name must also pass PlainFileName, so no chunk name can lead outside the
    // unpack folder. Dots are kept and every other unfit byte becomes an underscore, including
    // each byte of a multibyte character. The index has at least two digits.
    EXPECT_EQ(PayloadFileName(c.index, Named(c.name)), c.file) << c.name;
    EXPECT_TRUE(PlainFileName(c.file)) << c.file;
  }
}

TEST(PlainFileName, OnlyANameDirectlyInTheFolder) {
  // A plain name is one directly in the folder. It must not be empty, "." or "..", and must
  // contain no separator of either system, no drive or stream colon, and no control or wildcard
  // character.
  for (const std::string name : {"00-MAIN.bin", "x", "...bin", "a b.bin", "\xD9\x82.bin"}) EXPECT_TRUE(PlainFileName(name)) << name;
  for (const std::string name : {"", ".", "..", "../x.bin", "/etc/passwd", "sub/x.bin", "..\\x.bin", "C:x.bin",
                                 "C:\\x.bin", "x.bin:stream", "a\nb", "a|b", "a*b", "a?b", "a<b", "a>b", "a\"b"})
    EXPECT_FALSE(PlainFileName(name)) << name;
}

// The chunks of a walk with their payloads, as unpack writes them.
struct Unpacked {
  std::vector<ManifestChunk> chunks;
  std::vector<Bytes> payloads;
};

// Walks the image, plans the unpack, and cuts each payload out of the image at payloadAt for
// payloadSize bytes. Failures go through EXPECT because gtest's ASSERT only works in functions
// returning void.
Unpacked Unpack(const Bytes& image) {
  BytesSource source(image.data(), image.size());
  const WalkResult walk = WalkImage(source);
  EXPECT_TRUE(walk.sound);
  const UnpackPlan plan = PlanUnpack(source, walk);
  EXPECT_EQ(plan.problem.kind, UnpackProblem::Kind::None);
  Unpacked out;
  for (const PayloadPiece& piece : plan.pieces) {
    out.chunks.push_back(piece.chunk);
    out.payloads.emplace_back(image.begin() + static_cast<long>(piece.payloadAt),
                              image.begin() + static_cast<long>(piece.payloadAt + piece.payloadSize));
  }
  return out;
}

// Where the chain of image ends: the last chunk's length + 16 after its header.
size_t ChainEnd(const Bytes& image) {
  const WalkResult walk = WalkImage(image.data(), image.size());
  // For the new sample the last chunk stands at 0x18000 with 0x2000 payload bytes, so the chain
  // ends at 0x18000 + 128 + 0x2000 = 0x1A080.
  return walk.chunks.back().position + SlotSize(walk.chunks.back().header);
}

TEST(UnpackAndPack, GiveBackTheChainOfImagesAndBackups) {
  const struct {
    const char* what;
    Bytes image;
  } cases[] = {
      {"the sample image", sim::SampleImage()},
      {"the old sample image", test::OldSampleImage()},
      {"a backup of the new sample", BackupOf(test::NewSampleImage())},
      {"one chunk", sim::BuildImage({{kIdNoCrcChunk, "ONLY", "1", Bytes(300, 7), 0, false}})},
      {"an empty payload", sim::BuildImage({{kIdBootLoader, "BOOT", "V1", {}, 0x200, false},
                                            {kIdNoCrcChunk, "LAST", "", {}, 0, true}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Unpacked unpacked = Unpack(c.image);
    ASSERT_FALSE(unpacked.chunks.empty());
    // Payload files are numbered from 00 in chain order.
    EXPECT_EQ(unpacked.chunks.front().file.substr(0, 3), "00-");
    // Through the manifest's text, as pack reads it.
    const ManifestRead read = ReadManifest(JsonText(ManifestDocument(unpacked.chunks)));
    ASSERT_TRUE(read.Sound());
    const PackedImage packed = AssemblePack(read.chunks, unpacked.payloads);
    ASSERT_EQ(packed.problem.kind, PackProblem::Kind::None);
    EXPECT_TRUE(packed.walk.sound);
    // Headers, payloads and 0xFF padding as they were, up to the end of the chain; the erased flash after a
    // backup's chain is no chunk and is not made again.
    const size_t end = ChainEnd(c.image);
    EXPECT_EQ(packed.bytes, Bytes(c.image.begin(), c.image.begin() + static_cast<long>(end)));
  }
}

TEST(UnpackAndPack, PayloadFileIsTheLengthMinus112BytesAfterTheHeader) {
  const Bytes image = test::NewSampleImage();
  const Unpacked unpacked = Unpack(image);
  ASSERT_EQ(unpacked.chunks.size(), 3u);
  const std::vector<sim::ImageChunk> built = sim::SampleChunks(test::kSampleMainSlot, 2);
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(unpacked.payloads[i], built[i].payload) << i;
    EXPECT_EQ(unpacked.chunks[i].name, built[i].name);
  }
  // The main code starts where the boot loader's 0x10000-byte slot ends.
  EXPECT_EQ(unpacked.chunks[1].place, 0x10000u);
  EXPECT_EQ(unpacked.chunks[1].slot, test::kSampleMainSlot);
  // The last chunk's slot is its length plus 16. The length covers 112 header bytes and the 0x2000
  // payload bytes, and the 16 are the header bytes before those.
  EXPECT_EQ(unpacked.chunks[2].slot, 112u + 0x2000 + 16);
}

TEST(PlanUnpack, RefusesChunksWithoutAPayloadFileForm) {
  // length below the header's own 112 covered bytes
  Bytes shortLength = sim::BuildImage({{kIdNoCrcChunk, "LAST", "", {}, 0, true}});
  // The length field is big-endian at header byte 4, and 100 is less than the 112 header bytes it
  // must cover.
  WriteBe32(&shortLength[4], 100);
  // no checksum, and a length that runs past the end of the file
  Bytes pastEnd = sim::BuildImage({{kIdBootLoader, "BOOT", "", Bytes(10, 1), 0x200, false},
                                   {kIdNoCrcChunk, "LAST", "", Bytes(10, 2), 0, true}});
  // The second chunk's header stands at 0x200, the end of the boot chunk's slot, and a length of
  // 0x10000 runs far past the file's end.
  WriteBe32(&pastEnd[0x200 + 4], 0x10000);
  for (const auto& [image, kind, chunk] :
       {std::tuple{shortLength, UnpackProblem::Kind::NoPayload, size_t{0}},
        std::tuple{pastEnd, UnpackProblem::Kind::PayloadPastEnd, size_t{1}}}) {
    BytesSource source(image.data(), image.size());
    const WalkResult walk = WalkImage(source);
    // The walk still accepts both images; only cutting out the payloads finds the fault.
    ASSERT_TRUE(walk.sound);
    const UnpackPlan plan = PlanUnpack(source, walk);
    EXPECT_EQ(plan.problem.kind, kind);
    EXPECT_EQ(plan.problem.chunk, chunk);
    // The plan holds either no pieces or exactly the pieces before the faulty chunk.
    EXPECT_TRUE(plan.pieces.empty() || plan.pieces.size() == chunk);
  }
}

TEST(AssemblePack, SetsLengthAndChecksumFromThePayloadAndTheSlotFromTheManifest) {
  Unpacked unpacked = Unpack(test::NewSampleImage());
  unpacked.payloads[1].resize(100, 0xAB);  // a shorter main code
  unpacked.chunks[1].slot = 0x4000;        // in a smaller slot
  unpacked.payloads[2].push_back(0x55);    // the last chunk one byte longer
  const PackedImage packed = AssemblePack(unpacked.chunks, unpacked.payloads);
  ASSERT_EQ(packed.problem.kind, PackProblem::Kind::None);
  ASSERT_TRUE(packed.walk.sound);
  ASSERT_EQ(packed.walk.chunks.size(), 3u);
  const ChunkHeader& main = packed.walk.chunks[1].header;
  // The length is 112 + 100: the 112 header bytes after the first 16 plus the new payload.
  EXPECT_EQ(main.length, 112u + 100);
  EXPECT_EQ(main.offset, 0x4000u);
  EXPECT_TRUE(packed.walk.chunks[1].crcChecked);  // computed anew, or the walk would have refused it
  // The main payload starts at 0x10000 + 128, so the byte after its 100 bytes is the first byte of
  // slot padding.
  EXPECT_EQ(packed.bytes[0x10000 + 128 + 100], 0xFF);  // padding
  const WalkedChunk& last = packed.walk.chunks[2];
  // 0x10000 plus the new 0x4000 slot gives 0x14000.
  EXPECT_EQ(last.position, 0x14000u);
  EXPECT_EQ(last.header.offset, 0u);
  EXPECT_EQ(last.header.length, 112u + 0x2001);
  EXPECT_EQ(last.header.crc, kNcrc);  // "NCRC" stays
  // Nothing follows the last chunk's payload: the image ends there without padding.
  EXPECT_EQ(packed.bytes.size(), 0x14000u + 128 + 0x2001);
}

TEST(AssemblePack, RefusesWhatCannotBeASoundImage) {
  const Unpacked sample = Unpack(test::NewSampleImage());
  struct Case {
    const char* what;
    size_t chunk;
    PackProblem::Kind kind;
    void (*change)(Unpacked&);
  };
  // kSampleMainSlot - 128 + 1 is one byte more than the 0x8000 slot holds beside a 128-byte
  // header. A slot of 100 cannot hold even the header. 0x200001 is one byte over 2 MiB. A last
  // payload of kLargestFlashBytes starting near 0x18000 runs past the flash.
  const Case cases[] = {
      {"a payload larger than its slot beside the header", 1, PackProblem::Kind::PayloadTooLarge,
       [](Unpacked& u) { u.payloads[1].resize(test::kSampleMainSlot - 128 + 1); }},
      {"a slot smaller than a header", 0, PackProblem::Kind::PayloadTooLarge,
       [](Unpacked& u) { u.chunks[0].slot = 100; u.payloads[0].clear(); }},
      {"a slot larger than 2 MiB", 0, PackProblem::Kind::SlotTooLarge,
       [](Unpacked& u) { u.chunks[0].slot = 0x200001; }},
      {"an image past the largest flash", 2, PackProblem::Kind::PastLargestFlash,
       [](Unpacked& u) { u.payloads[2].resize(kLargestFlashBytes); }},
      {"a later id whose first two bytes do not add up to 0xFF", 1, PackProblem::Kind::NotSound,
       [](Unpacked& u) { u.chunks[1].header[0] = 0x12; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes a fresh copy of the sample, so no change carries over into a later case.
    Unpacked changed = sample;
    c.change(changed);
    const PackedImage packed = AssemblePack(changed.chunks, changed.payloads);
    EXPECT_EQ(packed.problem.kind, c.kind);
    // A NotSound refusal carries the walk's own problem and position, here the main chunk at
    // 0x10000, rather than a chunk index.
    if (c.kind == PackProblem::Kind::NotSound) {
      EXPECT_EQ(packed.problem.walk.problem, WalkProblem::IdComplement);
      EXPECT_EQ(packed.problem.walk.problemAt, 0x10000u);
    } else {
      EXPECT_EQ(packed.problem.chunk, c.chunk);
    }
  }
}

TEST(ReadManifest, NamesTheFirstThingWrong) {
  const std::string good = JsonText(ManifestDocument(Unpack(sim::SampleImage()).chunks));
  ASSERT_TRUE(ReadManifest(good).Sound());
  const std::string header(256, 'A');
  // headerE3 is 256 hex digits, which is 128 bytes, and begins with the id 0xE3000010. header is
  // 256 A's, which is valid hex whose first bytes do not match any of the ids given.
  const std::string headerE3 = "E3000010" + std::string(248, '0');
  auto chunk = [&](const std::string& fields) { return "[{" + fields + "}]"; };
  const std::string base = "\"name\": \"B\", \"version\": \"V\", \"place\": 0, \"slot\": 512";
  // Each case carries the first problem ReadManifest must name. The id must be text starting with
  // 0x, and nine digits or a G are refused. The header must be exactly 256 hex digits. place and
  // slot must be whole numbers that fit a 32-bit field, so -1, 1.5 and 4294967296 are refused.
  const struct {
    std::string text;
    Kind kind;
    std::string key;
  } cases[] = {
      {"", Kind::NotJson, ""},
      {"[{\"file\": \"x\",", Kind::NotJson, ""},
      {"[\"\xff\"]", Kind::NotJson, ""},
      {"[{\"place\": 1e999}]", Kind::NumberTooLarge, ""},
      {"{\"chunks\": []}", Kind::NotAList, ""},
      {"[]", Kind::NoChunks, ""},
      {"[42]", Kind::NotAnObject, ""},
      {chunk(base + ", \"id\": \"0xE3000010\", \"header\": \"" + headerE3 + "\""), Kind::MissingKey, "file"},
      {chunk("\"file\": 5, \"id\": \"0xE3000010\", " + base), Kind::NotText, "file"},
      {chunk("\"file\": \"a\", \"id\": 3808428048, " + base), Kind::NotText, "id"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", \"name\": \"B\", \"version\": \"V\", \"place\": -1, "
             "\"slot\": 512, \"header\": \"" + headerE3 + "\""), Kind::NotNumber, "place"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", \"name\": \"B\", \"version\": \"V\", \"place\": 0, "
             "\"slot\": 4294967296, \"header\": \"" + headerE3 + "\""), Kind::NotNumber, "slot"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", \"name\": \"B\", \"version\": \"V\", \"place\": 0, "
             "\"slot\": 1.5, \"header\": \"" + headerE3 + "\""), Kind::NotNumber, "slot"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", \"name\": null, \"version\": \"V\", \"place\": 0, "
             "\"slot\": 512, \"header\": \"" + headerE3 + "\""), Kind::NotText, "name"},
      {chunk("\"file\": \"../a\", \"id\": \"0xE3000010\", " + base + ", \"header\": \"" + headerE3 + "\""),
       Kind::FileNotPlain, "file"},
      {chunk("\"file\": \"/etc/a\", \"id\": \"0xE3000010\", " + base + ", \"header\": \"" + headerE3 + "\""),
       Kind::FileNotPlain, "file"},
      {chunk("\"file\": \"a\", \"id\": \"E3000010\", " + base + ", \"header\": \"" + headerE3 + "\""), Kind::BadId,
       "id"},
      {chunk("\"file\": \"a\", \"id\": \"0x1E3000010\", " + base + ", \"header\": \"" + headerE3 + "\""),
       Kind::BadId, "id"},
      {chunk("\"file\": \"a\", \"id\": \"0xE30G0010\", " + base + ", \"header\": \"" + headerE3 + "\""),
       Kind::BadId, "id"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", " + base + ", \"header\": \"" + headerE3.substr(2) + "\""),
       Kind::BadHeader, "header"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", " + base + ", \"header\": \"" + headerE3.substr(2) + "zz\""),
       Kind::BadHeader, "header"},
      {chunk("\"file\": \"a\", \"id\": \"0xE3000010\", " + base + ", \"header\": \"" + header + "\""),
       Kind::IdNotHeaders, "id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ManifestRead read = ReadManifest(c.text);
    EXPECT_EQ(read.problem.kind, c.kind);
    EXPECT_EQ(read.problem.key, c.key);
    // A refused manifest returns no chunks at all.
    EXPECT_TRUE(read.chunks.empty());
  }
  // The id agrees with the header in any case and with fewer digits.
  const ManifestRead lower = ReadManifest(chunk("\"file\": \"a\", \"id\": \"0xe3000010\", " + base +
                                                ", \"header\": \"e3000010" + std::string(248, '0') + "\""));
  ASSERT_TRUE(lower.Sound());
  // The lowercase id and header are accepted and give kIdBootLoader.
  EXPECT_EQ(lower.chunks[0].id, kIdBootLoader);
  EXPECT_EQ(lower.chunks[0].slot, 512u);
}

TEST(ReadManifest, ProblemsInALaterChunkNameIt) {
  std::vector<ManifestChunk> chunks = Unpack(sim::SampleImage()).chunks;
  chunks[2].file = "..";
  const ManifestRead read = ReadManifest(JsonText(ManifestDocument(chunks)));
  EXPECT_EQ(read.problem.kind, Kind::FileNotPlain);
  EXPECT_EQ(read.problem.chunk, 2u);
  // The problem names the chunk's index and the offending value: here the third chunk and its file
  // "..".
  EXPECT_EQ(read.problem.value, "..");
}

class CompareChainsTest : public ::testing::Test {
 protected:
  // Both images must walk soundly. CompareChains fills diffs and returns a flag that every test
  // here expects to be true.
  std::vector<ChunkDiff> Compare(const Bytes& a, const Bytes& b) {
    BytesSource sa(a.data(), a.size());
    BytesSource sb(b.data(), b.size());
    const WalkResult wa = WalkImage(sa);
    const WalkResult wb = WalkImage(sb);
    EXPECT_TRUE(wa.sound && wb.sound);
    std::vector<ChunkDiff> diffs;
    EXPECT_TRUE(CompareChains(sa, wa, sb, wb, diffs));
    return diffs;
  }
};

std::vector<ChunkDiff::Result> Results(const std::vector<ChunkDiff>& diffs) {
  std::vector<ChunkDiff::Result> results;
  for (const ChunkDiff& d : diffs) results.push_back(d.result);
  return results;
}

using R = ChunkDiff::Result;

TEST_F(CompareChainsTest, SameImageAndItsBackupAreTheSame) {
  const Bytes image = test::OldSampleImage();
  EXPECT_EQ(Results(Compare(image, image)), (std::vector<R>{R::Same, R::Same, R::Same}));
  // The erased flash after a backup's chain is not a chunk, so the backup compares equal chunk by
  // chunk.
  EXPECT_EQ(Results(Compare(image, BackupOf(image))), (std::vector<R>{R::Same, R::Same, R::Same}));
}

TEST_F(CompareChainsTest, DiffersAtTheFirstDifferingByteAsAnOffsetInA) {
  const Bytes a = test::OldSampleImage();
  Bytes b = a;
  // One payload byte of the main code, with its checksum put right so that B stays sound.
  b[0x10000 + 128 + 0x123] ^= 0x01;
  // The checksum at header byte 12 covers the length's worth of bytes starting at header byte 16,
  // where the length is read from header byte 4.
  WriteBe32(&b[0x10000 + 12], Crc32Mpeg2(&b[0x10000 + 16], ReadBe32(&b[0x10000 + 4])));
  const std::vector<ChunkDiff> diffs = Compare(a, b);
  ASSERT_EQ(Results(diffs), (std::vector<R>{R::Same, R::Differs, R::Same}));
  // The header's checksum comes first.
  EXPECT_EQ(diffs[1].address, 0x10000u + 12);
  EXPECT_EQ(TextOf(diffs[1].header.name), "MAINCODE");

  // Only a padding byte: the header and payload agree.
  Bytes padded = a;
  // The last byte of the main chunk's 0x8000 slot lies in padding, and the reported address is
  // this offset in A.
  padded[0x10000 + test::kSampleMainSlot - 1] = 0x00;
  EXPECT_EQ(Compare(a, padded)[1].address, 0x10000u + test::kSampleMainSlot - 1);
}

TEST_F(CompareChainsTest, ChunksByIdWhereverTheyStand) {
  // B lacks the main code and has a chunk A lacks in its place; the last chunk stands elsewhere in B.
  const std::vector<sim::ImageChunk> sample = sim::SampleChunks(test::kSampleMainSlot, 1);
  const Bytes a = sim::BuildImage(sample);
  // 0x10 and 0xEF add up to 0xFF, as the first two bytes of a later id must.
  sim::ImageChunk extra = {0x10EF0000, "EXTRA", "1", Bytes(64, 9), 0x1000, false};
  const Bytes b = sim::BuildImage({sample[0], extra, sample[2]});
  const std::vector<ChunkDiff> diffs = Compare(a, b);
  // The diffs list A's chunks in A's order, then the chunks only in B. The last chunk matches by
  // id even though in B it follows EXTRA's 0x1000-byte slot.
  ASSERT_EQ(Results(diffs), (std::vector<R>{R::Same, R::OnlyInA, R::Same, R::OnlyInB}));
  EXPECT_EQ(TextOf(diffs[1].header.name), "MAINCODE");
  EXPECT_EQ(TextOf(diffs[3].header.name), "EXTRA");
}

}  // namespace
}  // namespace torvel
