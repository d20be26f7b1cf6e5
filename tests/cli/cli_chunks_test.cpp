// torvel-cli's chunk tools as a process: unpack, pack and diff over sample images and backups made by the
// virtual receiver, an unpacked payload flashed back with flash-chunks, and bad input of every kind.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "image/bytes.h"
#include "image/chunk_header.h"
#include "image/crc.h"
#include "image/image_walk.h"
#include "support/sample_flash.h"

namespace torvel::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSampleLastAt = kSampleBootSlot + kSampleMainSlot;  // DEFAULTDB in the small sample

// Each chunk of a sound chain: its header's and payload's bytes.
std::vector<Bytes> ChunksOf(const Bytes& image) {
  const WalkResult walk = WalkImage(image.data(), image.size());
  EXPECT_TRUE(walk.sound);
  std::vector<Bytes> chunks;
  for (const WalkedChunk& c : walk.chunks) chunks.push_back(Slice(image, c.position, c.position + 16 + c.header.length));
  return chunks;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

class ChunkToolsTest : public CliTest {
 protected:
  // torvel-cli without a port or a settings file: the chunk tools need neither.
  CliRun Tool(const std::vector<std::string>& args) { return RunCli(args, dir_.Path(), 1); }

  std::string Put(const std::string& name, const Bytes& bytes) {
    WriteFile(dir_.File(name), bytes);
    return dir_.File(name);
  }

  // The sample receiver's flash: its image at the start of erased flash, as torvel-sim holds it.
  Bytes BackupFromSim(const Bytes& image) {
    sim::Options options;
    options.flash = image;
    sim::Simulator receiver(options);
    return receiver.Flash();
  }
};

TEST_F(ChunkToolsTest, UnpackThenPackGivesBackEveryChunkOfImagesAndBackups) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"sample.bin", sim::SampleImage()},
      {"old.bin", OldSampleImage()},
      {"new-backup.bin", BackupFromSim(NewSampleImage())},
      {"sample-backup.bin", BackupFromSim(sim::SampleImage(0x40000, 5))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = Put(c.name, c.bytes);
    const std::string dir = dir_.File(std::string(c.name) + ".parts");
    const CliRun unpack = Tool({"unpack", image, dir});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    EXPECT_EQ(unpack.err, "");
    EXPECT_EQ(Lines(unpack.out), (std::vector<std::string>{dir + "/00-BOOTLOADER.bin", dir + "/01-MAINCODE.bin",
                                                           dir + "/02-DEFAULTDB.bin", dir + "/chunks.json"}));
    const std::string packed = dir_.File(std::string("packed-") + c.name);
    const CliRun pack = Tool({"pack", dir, packed});
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, packed + ": 3 chunks, chain sound\n");
    // Headers and payloads equal chunk by chunk; an image comes back whole, a backup without its erased flash.
    EXPECT_EQ(ChunksOf(ReadBytes(packed)), ChunksOf(c.bytes));
    const Bytes back = ReadBytes(packed);
    EXPECT_EQ(back, Slice(c.bytes, 0, back.size()));
    EXPECT_EQ(Tool({"diff", image, packed}).status, 0);
  }
}

TEST_F(ChunkToolsTest, JsonPrintsTheManifestAsWritten) {
  const std::string image = Put("new.bin", NewSampleImage());
  const CliRun unpack = Tool({"--json", "unpack", image, dir_.File("parts")});
  ASSERT_EQ(unpack.status, 0) << unpack.err;
  const std::string manifest = ReadText(dir_.File("parts/chunks.json"));
  EXPECT_EQ(unpack.out, manifest);
  EXPECT_TRUE(Contains(unpack.err, "/parts/chunks.json\n")) << unpack.err;  // the texts go to stderr
  const auto document = nlohmann::json::parse(manifest);
  ASSERT_EQ(document.size(), 3u);
  const auto& main = document[1];
  EXPECT_EQ(main["file"], "01-MAINCODE.bin");
  EXPECT_EQ(main["id"], "0x03FC0100");
  EXPECT_EQ(main["name"], "MAINCODE");
  EXPECT_EQ(main["version"], "V2.05");
  EXPECT_EQ(main["place"], kSampleBootSlot);
  EXPECT_EQ(main["slot"], kSampleMainSlot);
  const std::string header = main["header"];
  EXPECT_EQ(header.substr(0, 8), "03FC0100");
  EXPECT_EQ(header.size(), 256u);

  // pack prints the manifest of the image it wrote: the same, as nothing changed.
  const CliRun pack = Tool({"pack", dir_.File("parts"), dir_.File("again.bin"), "--json"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.out, manifest);
}

TEST_F(ChunkToolsTest, PackTakesChangedPayloadsAndSlots) {
  ASSERT_EQ(Tool({"unpack", Put("new.bin", NewSampleImage()), dir_.File("parts")}).status, 0);
  WriteText(dir_.File("parts/01-MAINCODE.bin"), "a much smaller main code");
  auto manifest = nlohmann::ordered_json::parse(ReadText(dir_.File("parts/chunks.json")));
  manifest[1]["slot"] = 0x1000;
  WriteText(dir_.File("parts/chunks.json"), manifest.dump(2));
  const CliRun pack = Tool({"pack", dir_.File("parts"), dir_.File("smaller.bin"), "--json"});
  ASSERT_EQ(pack.status, 0) << pack.err;
  const auto written = nlohmann::json::parse(pack.out);
  EXPECT_EQ(written[2]["place"], kSampleBootSlot + 0x1000);
  const CliRun inspect = Tool({"inspect", dir_.File("smaller.bin")});
  EXPECT_EQ(inspect.status, 0) << inspect.err;
  EXPECT_TRUE(Contains(inspect.out, "0x00010000  0x03FC0100  MAINCODE          V2.05             136         4096"))
      << inspect.out;
}

// The walk-through of the README: keep the channel list across an update. The receiver holds the old
// firmware; its backup is taken apart, the new image goes in, and the old channel list goes back with
// flash-chunks. Then the main code too: the receiver holds its old flash again, byte for byte.
TEST_F(ChunkToolsTest, UnpackedPayloadsGoBackWithFlashChunks) {
  sim::Options options;
  options.flash = OldSampleImage();
  StartSim(options);
  const std::string before = dir_.File("before.bin");
  ASSERT_EQ(Cli({"backup", before}).status, 0) << Log();
  ASSERT_EQ(Tool({"unpack", before, dir_.File("before")}).status, 0);
  const CliRun flash = Cli({"flash", Put("new.bin", NewSampleImage()), "--verify"});
  ASSERT_EQ(flash.status, 0) << flash.out << flash.err << Log();

  const CliRun list = Cli({"flash-chunks", "0x04FB0100=" + dir_.File("before/02-DEFAULTDB.bin"), "--verify"});
  ASSERT_EQ(list.status, 0) << list.out << list.err << Log();
  EXPECT_TRUE(Contains(list.out, "Verified.\n")) << list.out;
  Bytes expected = SampleFlashAfter(SampleDownload::WholeImageWithoutBoot);
  std::copy(OldSampleImage().begin() + kSampleLastAt, OldSampleImage().end(), expected.begin() + kSampleLastAt);
  EXPECT_EQ(Slice(sim_->Flash(), 0, expected.size()), expected);

  // diff of the old backup and the flash now: only the main code changed.
  const std::string after = Put("after.bin", sim_->Flash());
  const CliRun diff = Tool({"diff", before, after});
  EXPECT_EQ(diff.status, 1);
  ASSERT_EQ(Lines(diff.out).size(), 3u) << diff.out;
  EXPECT_EQ(Lines(diff.out)[0], "BOOTLOADER: same");
  EXPECT_EQ(Lines(diff.out)[1].rfind("MAINCODE: differs at 0x0001", 0), 0u) << diff.out;
  EXPECT_EQ(Lines(diff.out)[2], "DEFAULTDB: same");

  // A payload with a checksum: its header is the receiver's with the length and checksum made anew.
  const CliRun main = Cli({"flash-chunks", "MAINCODE=" + dir_.File("before/01-MAINCODE.bin")});
  ASSERT_EQ(main.status, 0) << main.out << main.err << Log();
  EXPECT_EQ(Slice(sim_->Flash(), 0, OldSampleImage().size()), OldSampleImage());
}

TEST_F(ChunkToolsTest, DiffComparesChunkByChunkById) {
  const std::vector<sim::ImageChunk> sample = sim::SampleChunks(kSampleMainSlot, 1);
  const std::string a = Put("a.bin", sim::BuildImage(sample));
  Bytes changed = sim::BuildImage(sample);
  changed[kSampleBootSlot + 128 + 0x40] ^= 0xFF;  // a payload byte of the main code, its checksum made right
  WriteBe32(&changed[kSampleBootSlot + 12],
            Crc32Mpeg2(&changed[kSampleBootSlot + 16], ReadBe32(&changed[kSampleBootSlot + 4])));
  const sim::ImageChunk extra = {0x10EF0000, "EXTRA", "1", Bytes(64, 9), 0x1000, false};
  const struct {
    const char* what;
    Bytes b;
    int status;
    std::string out;
  } cases[] = {
      {"the same chain in a backup", BackupFromSim(sim::BuildImage(sample)), 0,
       "BOOTLOADER: same\nMAINCODE: same\nDEFAULTDB: same\n"},
      {"one payload byte", changed, 1, "BOOTLOADER: same\nMAINCODE: differs at 0x0001000C\nDEFAULTDB: same\n"},
      {"only in A, only in B", sim::BuildImage({sample[0], extra, sample[2]}), 1,
       "BOOTLOADER: same\nMAINCODE: only in A\nDEFAULTDB: same\nEXTRA: only in B\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliRun run = Tool({"diff", a, Put("b.bin", c.b)});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  // The address is an offset in A, wherever B holds the chunk; --json gives one object per chunk.
  const CliRun json = Tool({"--json", "diff", Put("b.bin", changed), a});
  EXPECT_EQ(json.status, 1);
  const auto document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document.size(), 3u);
  EXPECT_EQ(document[1], nlohmann::json({{"id", "0x03FC0100"}, {"name", "MAINCODE"}, {"result", "differs"},
                                         {"address", kSampleBootSlot + 12}}));
  EXPECT_EQ(document[0]["result"], "same");
  EXPECT_EQ(json.err, "BOOTLOADER: same\nMAINCODE: differs at 0x0001000C\nDEFAULTDB: same\n");
}

TEST_F(ChunkToolsTest, BadImagesGetTheirReasonAndNothingIsWritten) {
  const Bytes sample = OldSampleImage();
  Bytes loop = sample;  // an offset that would lead back round a 32-bit place
  WriteBe32(&loop[kSampleBootSlot + 8], 0xFFFF0000);
  WriteBe32(&loop[kSampleBootSlot + 12], Crc32Mpeg2(&loop[kSampleBootSlot + 16], ReadBe32(&loop[kSampleBootSlot + 4])));
  Bytes pastEnd = Slice(sample, 0, kSampleLastAt + 64);  // the last header runs past the end of the file
  Bytes noLast = Slice(sample, 0, kSampleLastAt);         // the chain runs to the end without a last chunk
  Bytes ncrcPastEnd = sample;                               // a last chunk without a checksum, longer than the file
  WriteBe32(&ncrcPastEnd[kSampleLastAt + 4], 0x100000);
  fs::create_directory(dir_.File("folder"));
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"folder", ": the chunk chain is not sound at 0x00000000: it is not a file of bytes (a folder, a FIFO or a device)"},
      {"fifo", ": the chunk chain is not sound at 0x00000000: it is not a file of bytes (a folder, a FIFO or a device)"},
      {"missing.bin", ": the chunk chain is not sound at 0x00000000: the file can not be opened"},
      {Put("empty.bin", {}).substr(dir_.Path().size() + 1), " is empty."},
      {Put("cut.bin", Slice(sample, 0, 0x3000)).substr(dir_.Path().size() + 1),
       ": the chunk chain is not sound at 0x00000000: the checksummed bytes (length 0x6070) reach past the end of the file"},
      {Put("loop.bin", loop).substr(dir_.Path().size() + 1),
       ": the chunk chain is not sound at 0x00010000: offset 0xFFFF0000 is larger than 2 MiB"},
      {Put("past-end.bin", pastEnd).substr(dir_.Path().size() + 1),
       ": the chunk chain is not sound at 0x00018000: the header reaches past the end of the file"},
      {Put("no-last.bin", noLast).substr(dir_.Path().size() + 1),
       ": the chunk chain is not sound at 0x00018000: the file ends after a chunk whose offset is not 0 (no last chunk)"},
      {Put("ncrc.bin", ncrcPastEnd).substr(dir_.Path().size() + 1),
       ": chunk 2 (DEFAULTDB): its payload (length 1048576 - 112 bytes, no checksum) reaches past the end of the file"},
  };
  const std::string good = Put("good.bin", sample);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.File(c.name);
    const CliRun unpack = Tool({"unpack", path, dir_.File("out")});
    EXPECT_EQ(unpack.status, 1);
    EXPECT_EQ(unpack.err, path + c.reason + "\n");
    EXPECT_EQ(unpack.out, "");
    EXPECT_FALSE(Exists(dir_.File("out")));
    if (c.name == "ncrc.bin") continue;  // a sound chain, which diff compares
    for (const auto& args : {std::vector<std::string>{"diff", path, good}, {"diff", good, path}}) {
      const CliRun diff = Tool(args);
      EXPECT_EQ(diff.status, 2);
      EXPECT_EQ(diff.err, path + c.reason + "\n");
      EXPECT_EQ(diff.out, "");
    }
  }
}

TEST_F(ChunkToolsTest, UnpackWritesOverAnEarlierUnpackOnlyWithForce) {
  const std::string image = Put("old.bin", OldSampleImage());
  const std::string dir = dir_.File("parts");
  fs::create_directory(dir);
  WriteText(dir + "/chunks.json", "mine");
  const CliRun refused = Tool({"unpack", image, dir});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, dir + "/chunks.json exists: unpack takes a folder without one, or writes over it with --force\n");
  EXPECT_EQ(ReadText(dir + "/chunks.json"), "mine");
  EXPECT_FALSE(Exists(dir + "/00-BOOTLOADER.bin"));

  // A file of the user's with a payload's name is not written over either.
  fs::remove(dir + "/chunks.json");
  WriteText(dir + "/01-MAINCODE.bin", "mine");
  const CliRun named = Tool({"unpack", image, dir});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.err, dir + "/01-MAINCODE.bin exists: unpack writes over it only with --force\n");
  EXPECT_FALSE(Exists(dir + "/00-BOOTLOADER.bin"));

  const CliRun forced = Tool({"unpack", image, dir, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadBytes(dir + "/01-MAINCODE.bin"), sim::SampleChunks(kSampleMainSlot, 1)[1].payload);

  // DIR a file; DIR's parents made when missing.
  const CliRun file = Tool({"unpack", image, image});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, image + ": not a folder\n");
  EXPECT_EQ(Tool({"unpack", image, dir_.File("a/b/c")}).status, 0);
  EXPECT_TRUE(Exists(dir_.File("a/b/c/chunks.json")));
}

TEST_F(ChunkToolsTest, BadManifestsGetTheirReasonAndImageStaysAsItWas) {
  const std::string image = Put("old.bin", OldSampleImage());
  const std::string dir = dir_.File("parts");
  ASSERT_EQ(Tool({"unpack", image, dir}).status, 0);
  const std::string good = ReadText(dir + "/chunks.json");
  const std::string manifest = dir + "/chunks.json";
  using Document = nlohmann::ordered_json;
  auto edited = [&](const std::function<void(Document&)>& change) -> std::string {
    Document document = Document::parse(good);
    change(document);
    return document.dump(1);
  };
  const std::string header = nlohmann::json::parse(good)[1]["header"];
  const struct {
    const char* what;
    std::string text;
    std::string err;
  } cases[] = {
      {"not JSON", "[{\"file\": ", manifest + ": not JSON (the reading stopped at byte 11)"},
      {"an object", "{}", manifest + ": not a list of chunks ([ { \"file\": ..., ... }, ... ])"},
      {"a slot as text", edited([](Document& d) { d[1]["slot"] = "0x8000"; }),
       manifest + ": chunk 1: \"slot\" is not a whole number from 0 to 4294967295"},
      {"an id as a number", edited([](Document& d) { d[0]["id"] = 3808428048u; }),
       manifest + ": chunk 0: \"id\" is not a text"},
      {"an id without 0x", edited([](Document& d) { d[0]["id"] = "E3000010"; }),
       manifest + ": chunk 0: \"id\" \"E3000010\" is not 0x and one to eight hexadecimal digits"},
      {"an id not the header's", edited([](Document& d) { d[2]["id"] = "0x03FC0100"; }),
       manifest + ": chunk 2: \"id\" \"0x03FC0100\" is not the id in its \"header\", 0x04FB0100"},
      {"a header not hex", edited([&](Document& d) { d[1]["header"] = header.substr(0, 254) + "GG"; }),
       manifest + ": chunk 1: \"header\" is not 256 hexadecimal digits (the chunk's 128 header bytes)"},
      {"a header cut short", edited([&](Document& d) { d[1]["header"] = header.substr(0, 200); }),
       manifest + ": chunk 1: \"header\" is not 256 hexadecimal digits (the chunk's 128 header bytes)"},
      {"no file", edited([](Document& d) { d[1].erase("file"); }), manifest + ": chunk 1: \"file\" is missing"},
      {"a file outside", edited([](Document& d) { d[1]["file"] = "../old.bin"; }),
       manifest + ": chunk 1: \"file\" \"../old.bin\" is not the name of a file in the manifest's folder (no folder, "
                  "no \"..\", no drive)"},
      {"a file by its full path", edited([&](Document& d) { d[1]["file"] = image; }),
       manifest + ": chunk 1: \"file\" \"" + image + "\" is not the name of a file in the manifest's folder (no "
                  "folder, no \"..\", no drive)"},
      {"a missing payload", edited([](Document& d) { d[1]["file"] = "gone.bin"; }),
       dir + "/gone.bin (chunk 1 (MAINCODE)): not a file that can be read"},
      {"a payload too large for its slot", edited([](Document& d) { d[1]["slot"] = 0x1000; }),
       manifest + ": chunk 1 (MAINCODE): the payload 01-MAINCODE.bin (24480 bytes) does not fit its slot of 4096 "
                  "bytes beside the 128-byte header"},
  };
  const Bytes before = ReadBytes(image);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(manifest, c.text);
    const CliRun run = Tool({"pack", dir, image});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadBytes(image), before);
  }
  // Nothing was left beside the image.
  for (const auto& entry : fs::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }

  // A manifest that is a FIFO, or missing, is not waited for.
  fs::remove(manifest);
  ASSERT_EQ(::mkfifo(manifest.c_str(), 0600), 0);
  const CliRun fifo = Tool({"pack", dir, image});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_EQ(fifo.err, manifest + ": not a file that can be read (unpack writes one)\n");
}

}  // namespace
}  // namespace torvel::test
