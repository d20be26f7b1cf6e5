// torvel-cli's checks around an update, as a process against the virtual receiver: --verify (read back after
// the burn), verify IMAGE, --changed-only and --backup FILE.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_fixture.h"

namespace torvel::test {
namespace {

constexpr uint32_t kSmallMainSlot = 0x8000;  // keeps the packeted transfers of these tests short
// Where the chunk after the main slot begins. The expected lines below put kMainAt at 0x00010000,
// so this is 0x00018000.
constexpr uint32_t kSmallLastAt = kMainAt + kSmallMainSlot;

// Counts the commands that start with prefix. "dump" therefore also counts "dump 0 0", while "dump
// 0 0" counts only the packeted form.
int Count(const std::vector<std::string>& all, const std::string& prefix) {
  return static_cast<int>(std::count_if(all.begin(), all.end(),
                                        [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// The sample's three chunks with a checksum on the last one too, so that an unchanged image is all "same".
std::vector<sim::ImageChunk> CheckedChunks(unsigned seed) {
  std::vector<sim::ImageChunk> chunks = sim::SampleChunks(kSmallMainSlot, seed);
  // The new id and name are what the expected verify lines print for this chunk (USERDB).
  chunks[2].id = 0x02FD0100;
  chunks[2].name = "USERDB";
  chunks[2].noCrc = false;
  return chunks;
}

class CliChecks : public CliTest {
 protected:
  // Starts the virtual receiver on the given flash. The default V22 marker means transfer format
  // 2, whose read-back is "dump 0 0".
  void StartWith(const Bytes& flash, sim::Marker marker = sim::Marker::V22, sim::Faults faults = {}) {
    sim::Options options;
    options.flash = flash;
    options.marker = marker;
    options.faults = faults;
    StartSim(options);
  }
  std::string Write(const std::string& name, const Bytes& bytes) {
    WriteFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
};

// One case of an update with --verify: the road, the dump form the transfer format calls for, and where a
// weak flash cell (if any) leaves a byte wrong.
struct VerifyCase {
  const char* name;
  bool wholeImage;
  sim::Marker marker;     // None: transfer format 1 and the plain "dump"; V22: format 2 and "dump 0 0"
  int wrongByteAt;        // -1: none
  const char* mismatch;   // the line expected then
};

class CliVerify : public CliChecks, public ::testing::WithParamInterface<VerifyCase> {};

TEST_P(CliVerify, ReadsBackWhatWasBurnt) {
  const VerifyCase& c = GetParam();
  sim::Faults faults;
  // A negative wrongByteAt (-1) leaves the burn correct. Otherwise the simulator burns a wrong
  // byte at that flash address.
  faults.burnWrongByteAt = c.wrongByteAt;
  // The flash starts with the seed-7 sample and the image is the seed-1 sample, so the old and new
  // payloads differ and the burn has to change bytes.
  StartWith(sim::SampleImage(kSmallMainSlot, 7), c.marker, faults);
  const std::string image = Write("new.bin", sim::SampleImage(kSmallMainSlot, 1));
  // The whole image goes through flash. The chosen-chunk road sends the same file as the DEFAULTDB
  // payload through flash-chunks.
  const std::vector<std::string> args = c.wholeImage
                                            ? std::vector<std::string>{"flash", image, "--verify"}
                                            : std::vector<std::string>{"flash-chunks", "DEFAULTDB=" + image, "--verify"};
  const CliRun run = Cli(args);

  const std::vector<std::string> commands = sim_->Commands();
  // Exactly one read-back happens, in the form the marker selects. With None the "dump" prefix
  // would also count a packeted dump, so this rules that form out too.
  EXPECT_EQ(Count(commands, c.marker == sim::Marker::None ? "dump" : "dump 0 0"), 1) << Log();
  EXPECT_TRUE(Contains(run.out, "dump 100%")) << run.out;
  if (c.wrongByteAt < 0) {
    ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
    EXPECT_TRUE(Contains(run.out, "Verified.\n")) << run.out;
    EXPECT_EQ(commands.back(), "reboot");
  } else {
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, std::string(c.mismatch) + "\n")) << run.err;
    EXPECT_FALSE(Contains(run.out, "Verified.")) << run.out;
    EXPECT_EQ(sim_->Reboots(), 0) << "the receiver stays in its boot loader to try again";
  }
}

// Wrong-byte places are absolute flash offsets: kMainAt + 0x100 = 0x00010100 lands in MAINCODE and
// kSmallLastAt + 0x200 = 0x00018200 lands in DEFAULTDB. The failure line names that chunk and
// address.
INSTANTIATE_TEST_SUITE_P(
    Roads, CliVerify,
    ::testing::Values(
        VerifyCase{"WholeImagePlainDump", true, sim::Marker::None, -1, ""},
        VerifyCase{"WholeImagePacketedDump", true, sim::Marker::V22, -1, ""},
        VerifyCase{"ChosenChunksFormat1", false, sim::Marker::None, -1, ""},
        VerifyCase{"ChosenChunksFormat2", false, sim::Marker::V22, -1, ""},
        VerifyCase{"WholeImageWrongByte", true, sim::Marker::V22, static_cast<int>(kMainAt + 0x100),
                   "Verify failed: MAINCODE differs at 0x00010100"},
        VerifyCase{"ChosenChunkWrongByte", false, sim::Marker::None, static_cast<int>(kSmallLastAt + 0x200),
                   "Verify failed: DEFAULTDB differs at 0x00018200"}),
    [](const ::testing::TestParamInfo<VerifyCase>& info) { return std::string(info.param.name); });

// The burn went well and only the read-back failed: the receiver may hold the new firmware, and the user is
// told so, not left to think that nothing was written.
TEST_F(CliChecks, AReadBackThatFailsAfterAGoodBurnSaysTheFirmwareIsBurntButNotVerified) {
  sim::Faults faults;
  faults.badDumpChecksum = true;
  StartWith(sim::SampleImage(kSmallMainSlot, 7), sim::Marker::None, faults);
  const CliRun run = Cli({"flash", Write("new.bin", sim::SampleImage(kSmallMainSlot, 1)), "--verify"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  // One burn shows the new firmware was really written before the read-back failed.
  EXPECT_EQ(sim_->Burns(), 1);
  EXPECT_TRUE(Contains(run.err, "Failed to dump.\n")) << run.err;
  const std::string last = "\nThe new firmware was burnt, but reading it back failed: it is not verified.\n";
  // The warning must be the very end of stderr: rfind finds its last occurrence, and that must
  // start exactly last.size() bytes before the end.
  EXPECT_EQ(run.err.rfind(last), run.err.size() - last.size()) << run.err;
  EXPECT_FALSE(Contains(run.out, "Verified.")) << run.out;
}

TEST_F(CliChecks, VerifyComparesEveryChunkAndWritesNothing) {
  // The same chain becomes both the receiver's flash and the first image, so every chunk compares
  // equal.
  const Bytes flash = sim::BuildImage(CheckedChunks(1));
  StartWith(flash);
  const std::string same = Write("same.bin", flash);
  Bytes changed = flash;
  // 0x10000 + 0x7F00 = 0x17F00, the address the MAINCODE line reports below.
  changed[kMainAt + 0x7F00] = 0x00;  // in the main slot's erased tail: no header changes
  const std::string other = Write("other.bin", changed);

  CliRun run = Cli({"verify", same});
  ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
  EXPECT_TRUE(Contains(run.out, "BOOTLOADER: same\nMAINCODE: same\nUSERDB: same\n")) << run.out;
  // Verify only connects, reads the version, reads the flash back in one packeted dump and
  // reboots: no address, transfer or burn command is sent.
  EXPECT_EQ(sim_->Commands(),
            (std::vector<std::string>{"comtest 10", "version -r", "comtest 10", "dump 0 0", "reboot"}));

  run = Cli({"verify", other});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "BOOTLOADER: same\nMAINCODE: differs at 0x00017F00\nUSERDB: same\n")) << run.out;
  EXPECT_EQ(sim_->Burns(), 0);
  // The receiver's flash still matches its original bytes over the image's length.
  EXPECT_EQ(Slice(sim_->Flash(), 0, flash.size()), flash);
}

// One case of --changed-only: the receiver's flash, the image, and what must cross the line.
struct ChangedCase {
  const char* name;
  // Chunk lists built into images with sim::BuildImage: one for the receiver's flash and one for
  // the file given to flash.
  std::vector<sim::ImageChunk> flash;
  std::vector<sim::ImageChunk> image;
  int status;
  std::vector<std::string> transfers;  // the "transfer N" commands expected, in order
  const char* line;                    // on stdout (status 0) or stderr (1)
};

// Swaps in the main payload of another seed's sample and keeps the other chunks and the slot size,
// so only MAINCODE differs.
std::vector<sim::ImageChunk> WithMain(std::vector<sim::ImageChunk> chunks, unsigned seed) {
  chunks[1].payload = sim::SampleChunks(kSmallMainSlot, seed)[1].payload;
  return chunks;
}

class CliChangedOnly : public CliChecks, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(CliChangedOnly, SendsOnlyWhatTheReceiverLacks) {
  const ChangedCase& c = GetParam();
  StartWith(sim::BuildImage(c.flash));
  const Bytes imageBytes = sim::BuildImage(c.image);
  const std::string image = Write("new.bin", imageBytes);
  const CliRun run = Cli({"flash", image, "--changed-only", "--verify"});

  ASSERT_EQ(run.status, c.status) << run.out << run.err << Log();
  // The sentinel "NOTHING" stands for the no-write message, which holds the image path that is
  // only known once the test runs.
  const std::string line = c.line == std::string("NOTHING")
                               ? "Nothing to write: the receiver already holds every chunk of " + image + ".\n"
                               : std::string(c.line);
  EXPECT_TRUE(Contains(c.status == 0 ? run.out : run.err, line)) << run.out << run.err;
  const std::vector<std::string> commands = sim_->Commands();
  std::vector<std::string> transfers;
  for (const std::string& command : commands) {
    if (command.rfind("transfer", 0) == 0) transfers.push_back(command);
  }
  EXPECT_EQ(transfers, c.transfers) << Log();
  if (c.transfers.empty()) {
    // With nothing to send, the receiver must not be addressed, moved or burnt either.
    EXPECT_EQ(Count(commands, "address") + Count(commands, "move") + Count(commands, "burn"), 0) << Log();
  } else {
    EXPECT_TRUE(Contains(run.out, "Verified.\n")) << run.out;
    // After any transfer the flash must equal the new image over its whole length, unchanged
    // chunks included.
    EXPECT_EQ(Slice(sim_->Flash(), 0, imageBytes.size()), imageBytes);
  }
}

// OneChunkChanged expects a single "transfer 32768", the same number as the 0x8000 main slot. The
// sample's own last chunk has no checksum, so it is sent even though it is unchanged. An image
// with a 0x10000 main slot does not match the receiver's table and ends with status 1 before any
// transfer.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliChangedOnly,
    ::testing::Values(
        ChangedCase{"OneChunkChanged", CheckedChunks(1), WithMain(CheckedChunks(1), 5), 0, {"transfer 32768"},
                    "Success to Download.\n"},
        ChangedCase{"NothingChanged", CheckedChunks(1), CheckedChunks(1), 0, {}, "NOTHING"},
        ChangedCase{"NoChecksumChunkIsAlwaysSent", sim::SampleChunks(kSmallMainSlot, 1),
                    sim::SampleChunks(kSmallMainSlot, 1), 0, {"transfer 8320"}, "Success to Download.\n"},
        ChangedCase{"LayoutDiffers", CheckedChunks(1), sim::SampleChunks(0x10000, 1), 1, {},
                    "are not laid out as the receiver's table"}),
    [](const ::testing::TestParamInfo<ChangedCase>& info) { return std::string(info.param.name); });

TEST_F(CliChecks, BackupBeforeWritingSavesTheOldFlashFirst) {
  const Bytes before = sim::SampleImage(kSmallMainSlot, 7);
  StartWith(before);
  const std::string image = Write("new.bin", sim::SampleImage(kSmallMainSlot, 1));
  const std::string copy = dir_.File("old.bin");
  const CliRun run = Cli({"flash-chunks", "DEFAULTDB=" + image, "--backup", copy});
  ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
  EXPECT_TRUE(Contains(run.out, "Saved a copy of the flash to " + copy + "\n")) << run.out;
  const Bytes saved = ReadBytes(copy);
  // The backup holds the whole 0x200000-byte flash, not just the image's length.
  ASSERT_EQ(saved.size(), 0x200000u);
  EXPECT_EQ(Slice(saved, 0, before.size()), before);
  const std::vector<std::string> commands = sim_->Commands();
  const auto dump = std::find(commands.begin(), commands.end(), "dump 0 0");
  const auto address = std::find(commands.begin(), commands.end(), "address 0");
  ASSERT_NE(dump, commands.end());
  // The copy's dump must come before the first write, the "address 0" command.
  EXPECT_LT(dump, address) << "the copy is made before anything is written";
}

TEST_F(CliChecks, FailedBackupWritesNothing) {
  sim::Faults faults;
  faults.badDumpChecksum = true;  // the plain form's dump fails its checksum
  const Bytes before = sim::SampleImage(kSmallMainSlot, 7);
  StartWith(before, sim::Marker::None, faults);
  const std::string image = Write("new.bin", sim::SampleImage(kSmallMainSlot, 1));
  // The backup file already holds three bytes, which must survive a failed copy.
  const std::string copy = Write("old.bin", Bytes{'o', 'l', 'd'});
  const CliRun run = Cli({"flash", image, "--backup", copy});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "Nothing was written: the flash could not be copied first.\n")) << run.err;
  EXPECT_EQ(ReadBytes(copy), (Bytes{'o', 'l', 'd'}));
  const std::vector<std::string> commands = sim_->Commands();
  // A failed copy stops the update before any address, transfer or burn command.
  EXPECT_EQ(Count(commands, "address") + Count(commands, "transfer") + Count(commands, "burn"), 0) << Log();
  EXPECT_EQ(sim_->Flash().size(), 0x200000u);
  // The receiver's flash keeps its full size and its original bytes.
  EXPECT_EQ(Slice(sim_->Flash(), 0, before.size()), before);
}

}  // namespace
}  // namespace torvel::test
