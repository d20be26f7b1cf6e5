// torvel-cli as a process against the virtual receiver: what it refuses to burn because it cannot be right,
// what --force sends all the same, and the files it never touches.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli_fixture.h"

namespace torvel::test {
namespace {

constexpr char kNothingSent[] = " is not a sound image. --force sends it as it is.\n";

Bytes RandomBytes(size_t size) {
  Bytes bytes(size);
  uint32_t x = 7;
  for (unsigned char& b : bytes) b = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 16);
  return bytes;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name.rfind(".cli-", 0) != 0) names.insert(name);  // the captured output of the runs
  }
  return names;
}

TEST_F(CliTest, FlashRefusesAnUnsoundImageBeforeTheProbeAndForceSendsIt) {
  const Bytes sound = sim::SampleImage(0x40000, 1);
  Bytes changed = sound;
  changed[kMainAt + 1000] ^= 0x01;
  const struct {
    const char* what;
    Bytes image;
    std::string first;  // the first line on stderr, after the path
    bool forcedIsSent;
  } cases[] = {
      {"truncated", Slice(sound, 0, 0x30000),
       ": the chunk chain is not sound at 0x00010000: the checksummed bytes (length 0x", true},
      {"one byte changed", changed, ": the chunk chain is not sound at 0x00010000: checksum 0x", true},
      {"300 KB of random bytes", RandomBytes(300 * 1024), ": the chunk chain is not sound at 0x00000000: ", true},
      {"empty", Bytes{}, " is empty.\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartSim();
    const Bytes before = sim_->Flash();
    const std::string image = dir_.File("new.bin");
    WriteFile(image, c.image);

    const CliRun refused = Cli({"flash", image});
    EXPECT_EQ(refused.status, 1);
    const std::vector<std::string> lines = Lines(refused.err);
    ASSERT_EQ(lines.size(), 2u) << refused.err;
    EXPECT_EQ((lines[0] + "\n").rfind(image + c.first, 0), 0u) << refused.err;
    EXPECT_EQ(lines[1] + "\n", "Nothing was sent: " + image + kNothingSent);
    EXPECT_EQ(refused.out, "");
    EXPECT_TRUE(sim_->Commands().empty());  // not even the probe
    EXPECT_EQ(sim_->Handshakes(), 0);

    const CliRun forced = Cli({"flash", image, "--force"});
    if (c.forcedIsSent) {
      EXPECT_EQ(forced.status, 0) << forced.err << Log();
      EXPECT_TRUE(Contains(forced.out, "Success to Download.\n")) << forced.out;
      EXPECT_EQ(sim_->Burns(), 1);
    } else {
      EXPECT_EQ(forced.status, 1);
      EXPECT_EQ(forced.err, image + " is empty.\n");
      EXPECT_EQ(sim_->Burns(), 0);
      EXPECT_EQ(sim_->Flash(), before);
    }
    sim_.reset();
  }
}

TEST_F(CliTest, FlashChunksRefusesACutImageOrAnEmptyFileAsAPayloadUnlessForced) {
  const std::string part = dir_.File("part.bin");
  WriteFile(part, Slice(sim::SampleImage(0x40000, 2), 0, 100000));
  const std::string empty = dir_.File("empty.bin");
  WriteFile(empty, Bytes{});
  const struct {
    std::string file;
    std::string err;
  } cases[] = {
      {part, part + " begins with the chunk BOOTLOADER: it is an image cut short, not a payload of MAINCODE.\n"},
      {empty, empty + " is empty.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    StartSim();
    const Bytes before = sim_->Flash();
    const CliRun refused = Cli({"flash-chunks", "MAINCODE=" + c.file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, c.err);
    EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"comtest 10", "version -r"}));  // after the query
    EXPECT_EQ(sim_->Flash(), before);

    const CliRun forced = Cli({"flash-chunks", "MAINCODE=" + c.file, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err << Log();
    EXPECT_EQ(sim_->Burns(), 1);
    const Bytes payload = ReadBytes(c.file);
    const Bytes flash = sim_->Flash();
    EXPECT_EQ(Slice(flash, kMainAt + 128, kMainAt + 128 + payload.size()), payload);  // behind the header
    sim_.reset();
  }
}

// The whole image's temporaries have names of their own: a user's files under the names an update once used
// (a symbolic link among them) are never opened, and nothing of the update's is left after it.
TEST_F(CliTest, FlashNeverTouchesTheUsersFilesBesideTheImage) {
  WriteText(dir_.File("setting.txt"), "[TRANSFER_FORMAT2]:1\n[Include_Boot]:1\n[Zip]:1\n[Chunk_Masked]:");
  sim::Options options;
  options.marker = sim::Marker::V22;  // asks for a compressed stream
  StartSim(options);
  const std::string image = Image("new.bin", 1);
  WriteText(image + ".tmp", "mine");
  WriteText(image + ".7z", "mine too");
  WriteText(dir_.File("victim.txt"), "pointed at");
  std::filesystem::create_symlink(dir_.File("victim.txt"), image + ".tmp.7z");
  const std::set<std::string> before = Entries(dir_.Path());

  const CliRun run = Cli({"flash", image});
  ASSERT_EQ(run.status, 0) << run.err << Log();
  EXPECT_EQ(ReadText(image + ".tmp"), "mine");
  EXPECT_EQ(ReadText(image + ".7z"), "mine too");
  EXPECT_TRUE(std::filesystem::is_symlink(image + ".tmp.7z"));
  EXPECT_EQ(ReadText(dir_.File("victim.txt")), "pointed at");
  EXPECT_EQ(Entries(dir_.Path()), before);
  const Bytes written = ReadBytes(image);
  EXPECT_EQ(Slice(sim_->Flash(), kMainAt, written.size()), Slice(written, kMainAt, written.size()));
}

// The masks keep the boot loader from being chosen: a list whose last id lost its comma masks it all the same.
TEST_F(CliTest, MasksHoldWithAndWithoutTheTrailingComma) {
  StartSim();
  const std::string image = Image("new.bin", 1);
  for (const char* list : {"E3000010,", "E3000010", " E3000010 \n", "04FB0100, E3000010"}) {
    SCOPED_TRACE(list);
    WriteSettings(1, list);
    const CliRun run = Cli({"flash-chunks", "BOOTLOADER=" + image});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, "is masked")) << run.err;
  }
  EXPECT_EQ(sim_->Burns(), 0);
}

}  // namespace
}  // namespace torvel::test
