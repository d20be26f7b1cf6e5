// torvel-cli as a process against the virtual receiver on a pseudo-terminal: each command's main path, the
// verbatim texts of failures, usage errors, the trace file, and --help against README.md.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <regex>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "support/fake_sysfs.h"
#include "torvel_version.h"

namespace torvel::test {
namespace {

TEST_F(CliTest, InfoPrintsTheReceiverAndClosesThePortWithoutReboot) {
  StartSim();
  const CliRun run = Cli({"info"});
  ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(Contains(run.out, "Connect to STB, Please Wait \nTest serial port \nGet Flash Chunk Information\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "protocol version: 2.2\nflash size: 0x200000 (2048 KiB)\nchunks: 3\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, " 0  0xE3000010  BOOTLOADER        V1.20             65536\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, " 2  0x04FB0100  DEFAULTDB         V1.00             8320\n")) << run.out;
  EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"comtest 10", "version -r"}));
  EXPECT_EQ(sim_->Reboots(), 0);
}

TEST_F(CliTest, FlashWritesTheWholeImageAndReboots) {
  for (bool includeBoot : {true, false}) {
    SCOPED_TRACE(includeBoot ? "with the boot loader" : "without the boot loader");
    sim::Options options;
    options.flash = sim::SampleImage(0x40000, 7);
    StartSim(options);
    const Bytes before = sim_->Flash();
    const std::string image = Image("new.bin", 1);
    std::vector<std::string> args = {"flash", image};
    if (includeBoot) args.push_back("--include-boot");
    const CliRun run = Cli(args);
    ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
    EXPECT_TRUE(Contains(run.out, "transfer 100%")) << run.out;
    EXPECT_TRUE(Contains(run.out, "burn 100%")) << run.out;
    EXPECT_TRUE(Contains(run.out, "Success to Download.\n")) << run.out;
    EXPECT_FALSE(Contains(run.out, "Back")) << "the wizard's hint means nothing on a terminal";

    const Bytes written = ReadBytes(image);
    const Bytes flash = sim_->Flash();
    const size_t from = includeBoot ? 0 : kMainAt;
    EXPECT_EQ(Slice(flash, from, written.size()), Slice(written, from, written.size()));
    if (!includeBoot) {
      EXPECT_EQ(Slice(flash, 0, kMainAt), Slice(before, 0, kMainAt));
    }
    const std::vector<std::string> commands = sim_->Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "reboot");
    EXPECT_EQ(sim_->Handshakes(), 2);  // the connect road, then the download road
    EXPECT_EQ(sim_->Burns(), 1);
    sim_.reset();
  }
}

TEST_F(CliTest, FlashChunksSendsTheChosenChunkAndMovesTheRest) {
  sim::Options options;
  options.flash = sim::SampleImage(0x40000, 7);
  StartSim(options);
  const Bytes before = sim_->Flash();
  const std::string image = Image("new.bin", 1);
  // The small last chunk keeps the packeted transfer short; names are resolved in the masked-chunk test.
  const CliRun run = Cli({"flash-chunks", "0x04FB0100=" + image});
  ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
  EXPECT_TRUE(Contains(run.out, "Slave: V1.20, Local: V1.20\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Success to Download.\n")) << run.out;
  const Bytes written = ReadBytes(image);
  const Bytes flash = sim_->Flash();
  EXPECT_EQ(Slice(flash, 0, kLastAt), Slice(before, 0, kLastAt));  // moved: boot loader and main as they were
  EXPECT_EQ(Slice(flash, kLastAt, written.size()), Slice(written, kLastAt, written.size()));
  EXPECT_EQ(sim_->Commands().back(), "reboot");
}

TEST_F(CliTest, FlashChunksRefusesAnImageOfAnotherBootLoader) {
  StartSim();
  std::vector<sim::ImageChunk> chunks = sim::SampleChunks();
  chunks[0].version = "V9.99";
  WriteFile(dir_.File("other.bin"), sim::BuildImage(chunks));
  const CliRun run = Cli({"flash-chunks", "MAINCODE=" + dir_.File("other.bin")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.out, "Slave: V1.20, Local: V9.99\n")) << run.out;
  EXPECT_EQ(run.err, "Bootloader version not compitable.\n");
  EXPECT_EQ(sim_->Handshakes(), 1);  // nothing was sent after the connect
}

TEST_F(CliTest, BackupSavesTheFlash) {
  StartSim();
  const CliRun run = Cli({"backup", dir_.File("copy.bin")});
  ASSERT_EQ(run.status, 0) << run.out << run.err << Log();
  EXPECT_EQ(ReadBytes(dir_.File("copy.bin")), sim_->Flash());
  EXPECT_TRUE(Contains(run.out, "dump 100%")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Backup complete\n")) << run.out;
  EXPECT_EQ(sim_->Reboots(), 1);
}

// Ctrl-C during the dump stops the road as the dialog's Cancel does: an earlier copy stays whole, nothing
// is left half-written beside it, and the program still ends as interrupted, so that a script stops too.
TEST_F(CliTest, CtrlCDuringTheDumpLeavesTheEarlierCopyAndEndsAsInterrupted) {
  sim::Options options;
  options.paceBaud = 115200;  // a dump of about half a minute
  StartSim(options);
  WriteText(dir_.File("old.bin"), "an earlier copy");
  const std::vector<std::string> args = {"--port", sim_->DevicePath(), "--settings", dir_.File("setting.txt"),
                                         "backup", dir_.File("old.bin")};
  const CliRun run = RunCliInterrupting(args, dir_.Path(), kSpeedup, "Reading the flash\n");
  EXPECT_EQ(run.signal, SIGINT) << run.status << run.out << run.err;
  EXPECT_EQ(run.err, "torvel-cli: interrupted\n");
  EXPECT_EQ(ReadText(dir_.File("old.bin")), "an earlier copy");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "old.bin" || (name.rfind("old.bin", 0) != 0 && name.rfind("torvel-", 0) != 0))
        << "a temporary was left: " << name;
  }
  EXPECT_EQ(sim_->Reboots(), 0);
}

// Ctrl-C during the stream: the stop is the reason, so the wait it ended says nothing of missing data; the
// download's own failure stays, since nothing was burnt.
TEST_F(CliTest, CtrlCDuringTheStreamSaysOnlyThatItWasInterrupted) {
  sim::Options options;
  options.paceBaud = 115200;
  StartSim(options);
  const std::vector<std::string> args = {"--port", sim_->DevicePath(), "--settings", dir_.File("setting.txt"),
                                         "flash", Image("new.bin", 1), "--include-boot"};
  const CliRun run = RunCliInterrupting(args, dir_.Path(), kSpeedup, "transfer ");
  EXPECT_EQ(run.signal, SIGINT) << run.status << run.out << run.err;
  EXPECT_EQ(run.err, "Download Failed!\ntorvel-cli: interrupted\n");
  EXPECT_EQ(sim_->Burns(), 0);
}

TEST_F(CliTest, SilentReceiverFailsEveryRoadWithTheProbeText) {
  sim::Options options;
  options.faults.silent = true;
  StartSim(options);
  const std::string dots(20, '.');
  const CliRun info = Cli({"info"}, kFastSpeedup);
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Contains(info.out, "Test serial port " + dots + "\n")) << info.out;
  EXPECT_EQ(info.err, "serial port probe error!\n");

  const CliRun flash = Cli({"flash", Image("new.bin", 1)}, kFastSpeedup);
  EXPECT_EQ(flash.status, 1);
  EXPECT_EQ(flash.err, "serial port probe error!\n");

  // An earlier copy is not touched by a backup that fails.
  WriteText(dir_.File("old.bin"), "an earlier copy");
  const CliRun backup = Cli({"backup", dir_.File("old.bin")}, kFastSpeedup);
  EXPECT_EQ(backup.status, 1);
  EXPECT_EQ(backup.err, "serial port probe error!\n");
  EXPECT_EQ(ReadText(dir_.File("old.bin")), "an earlier copy");
}

// A receiver that stops answering after the command: the wait ends once --silence-limit has passed, the
// silence is told from its fifth second, and the road's own failure comes with the reason on stderr.
TEST_F(CliTest, ReceiverThatStopsAnsweringEndsTheRoadAtTheSilenceLimit) {
  sim::Options options;
  options.faults.silentAfter = "version";
  StartSim(options);
  const CliRun info = Cli({"info", "--silence-limit", "7"}, kFastSpeedup);
  EXPECT_EQ(info.status, 1);
  EXPECT_TRUE(Contains(info.out, "Get Flash Chunk Information\nNo answer from the receiver for 5 s\n")) << info.out;
  EXPECT_EQ(info.err,
            "failed 2\nThe receiver did not answer the information query: the first 2 bytes of its reply did not "
            "come.\nThe receiver stopped answering (no byte for 7 s).\n");

  const CliRun refused = Cli({"info", "--silence-limit", "-1"});
  EXPECT_EQ(refused.status, 2) << refused.err;
}

TEST_F(CliTest, RefusedBlockAndBurnErrorFailTheDownloadWithoutReboot) {
  struct Case {
    const char* name;
    sim::Faults faults;
    std::string err;  // exactly what stderr holds
  };
  sim::Faults refused;
  refused.errorBlock = 2;
  refused.errorTimes = 2;
  sim::Faults burnError;
  burnError.burnErrorAtKiB = 64;
  for (const Case& c : {Case{"refused block", refused, "Trans out of retry time!\nDownload Failed!\n"},
                        Case{"burn error", burnError, ""}}) {
    SCOPED_TRACE(c.name);
    sim::Options options;
    options.faults = c.faults;
    StartSim(options);
    const CliRun run = Cli({"flash", Image("new.bin", 1), "--include-boot"});
    EXPECT_EQ(run.status, 1) << run.out << Log();
    if (!c.err.empty()) {
      EXPECT_EQ(run.err, c.err);
      EXPECT_EQ(sim_->Burns(), 0);
    } else {
      const std::vector<std::string> lines = Lines(run.err);
      ASSERT_EQ(lines.size(), 3u) << run.err;
      EXPECT_EQ(lines[0].rfind("Burn Flash error, error address:", 0), 0u) << run.err;
      EXPECT_EQ(lines[1], "burn error!");
      EXPECT_EQ(lines[2], "Burn Flash Failed!");
    }
    EXPECT_FALSE(Contains(run.out, "Success to Download.")) << run.out;
    EXPECT_EQ(sim_->Reboots(), 0);
    sim_.reset();
  }
}

// An unplugged adapter ends each road at once: its own failure text, one line that names the device as it was
// given and says it is gone, exit status 1; nothing burnt, an earlier copy left as it was.
TEST_F(CliTest, ReceiverThatVanishesEndsTheRoadNamingTheDevice) {
  struct Case {
    const char* vanishIn;
    int afterBytes;
    std::vector<std::string> args;
    std::vector<std::string> err;  // stderr, line by line; "GONE" stands for the device-gone line
  };
  WriteText(dir_.File("old.bin"), "an earlier copy");
  const std::vector<Case> cases = {
      {"version", 0, {"info"},
       {"failed 1", "The receiver did not echo the information query (\"version -r\") byte for byte.", "GONE"}},
      {"transferraw", 5000, {"flash", Image("new.bin", 1), "--include-boot"},
       {"Read No Data!", "GONE", "Download Failed!"}},
      {"dump", 1, {"backup", dir_.File("old.bin")}, {"Failed to dump.", "GONE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vanishIn);
    sim::Options options;
    options.faults.vanishIn = c.vanishIn;
    options.faults.vanishAfterBytes = c.afterBytes;
    StartSim(options);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 1) << run.out << run.err << Log();
    EXPECT_TRUE(sim_->Vanished()) << Log();
    std::vector<std::string> want = c.err;
    for (std::string& line : want) {
      if (line == "GONE") line = "The serial device " + sim_->DevicePath() + " is gone (unplugged?)";
    }
    EXPECT_EQ(Lines(run.err), want) << run.err;
    EXPECT_EQ(sim_->Burns(), 0);
    sim_.reset();
  }
  EXPECT_EQ(ReadText(dir_.File("old.bin")), "an earlier copy");
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "old.bin" || (name.rfind("old.bin", 0) != 0 && name.rfind("torvel-", 0) != 0))
        << "the backup left " << name;
  }
}

TEST_F(CliTest, PortThatCannotBeOpenedShowsTheSystemsReason) {
  const CliRun run = RunCli({"--port", dir_.File("no-such-tty"), "--settings", dir_.File("setting.txt"), "info"},
                            dir_.Path(), kSpeedup);
  EXPECT_EQ(run.status, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0], "Open Serail Port Failed");
  EXPECT_EQ(lines[1], dir_.File("no-such-tty") + ": No such file or directory");
}

TEST_F(CliTest, TraceFileAppendsTheExchangesAsTimedLinesPerDirection) {
  StartSim();
  WriteText(dir_.File("trace.txt"), "an earlier line\n");
  const CliRun run = Cli({"info", "--trace", dir_.File("trace.txt")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(ReadText(dir_.File("trace.txt")));
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines[0], "an earlier line");
  // time, direction, length, hex bytes, printable text
  const std::regex shape(R"((\d\d:\d\d:\d\d\.\d{6}) ([<>]) (\d+):((?: [0-9A-F]{2})+)  \|(.*)\|)");
  std::string sent;
  std::string received;
  size_t bytes = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
    std::string& to = m[2] == ">" ? sent : received;
    const std::string hex = m[4];
    std::string run;
    for (size_t at = 1; at + 2 <= hex.size(); at += 3) {
      run += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    EXPECT_EQ(std::to_string(run.size()), m[3].str()) << lines[i];
    EXPECT_EQ(m[5].str().size(), run.size()) << lines[i];
    to += run;
    bytes += run.size();
  }
  // The handshake goes out byte by byte and comes back as its echo; the lines hold every byte in order.
  const std::string handshake = std::string("comtest 10\r") + "TorvelPing";
  EXPECT_EQ(sent.rfind(handshake, 0), 0u) << sent;
  EXPECT_EQ(received.rfind(handshake, 0), 0u) << received;
  EXPECT_TRUE(Contains(sent, "version -r\r"));
  // Grouped: an echoed command is two lines (more only when the machine stalled), not a line per byte.
  EXPECT_LT((lines.size() - 1) * 4, bytes) << ReadText(dir_.File("trace.txt"));
}

// Output that does not go out is no success: a full disk under stdout, a JSON document or the trace file ends
// the command with the system's text and exit status 1, whatever the command did.
TEST_F(CliTest, OutputThatCannotBeWrittenFailsTheCommand) {
  StartSim();
  WriteFile(dir_.File("sample.bin"), sim::SampleImage());
  const std::string full = "No space left on device";
  const struct {
    std::vector<std::string> args;
    bool stdoutFull;  // else the trace file is the full one
    std::string last;  // stderr's last line
  } cases[] = {
      {{"--version"}, true, "torvel-cli: cannot write the output: " + full},
      {{"--help"}, true, "torvel-cli: cannot write the output: " + full},
      {{"inspect", dir_.File("sample.bin")}, true, "torvel-cli: cannot write the output: " + full},
      {{"--json", "inspect", dir_.File("sample.bin")}, true, "torvel-cli: cannot write the output: " + full},
      {{"--port", sim_->DevicePath(), "--json", "info"}, true, "torvel-cli: cannot write the output: " + full},
      {{"--port", sim_->DevicePath(), "--trace", "/dev/full", "info"}, false,
       "torvel-cli: cannot write the trace file /dev/full: " + full},
      {{"--port", sim_->DevicePath(), "--trace", dir_.File("no/such/folder/trace.txt"), "info"}, false,
       "torvel-cli: cannot open the trace file " + dir_.File("no/such/folder/trace.txt") +
           ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = {"--settings", dir_.File("setting.txt")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = c.stdoutFull ? RunCliWritingTo("/dev/full", args, dir_.Path(), kSpeedup)
                                    : RunCli(args, dir_.Path(), kSpeedup);
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last) << run.err;
  }
}

// A command line torvel-cli cannot take gets one line in plain words (what is wrong, and what would be right
// where there is a list to choose from) and the way to the help; stdout stays empty.
TEST_F(CliTest, UsageErrorsInPlainWords) {
  const std::string commands =
      "; the commands are ports, info, flash, flash-chunks, backup, inspect, verify, unpack, pack, diff";
  const struct {
    std::vector<std::string> args;
    std::string line;  // after "torvel-cli: "
  } cases[] = {
      {{}, "no command given" + commands},
      {{"foo"}, "unknown command foo" + commands},
      {{"--port", "/dev/ttyUSB0", "infos"}, "unknown command infos" + commands},
      {{"--parity", "sometimes", "info"}, "--parity: sometimes is not one of none, odd, even, mark, space"},
      {{"--baud", "1234", "info"},
       "--baud: 1234 is not one of 110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, "
       "115200"},
      {{"--frob", "info"}, "unknown option --frob"},
      {{"info", "--verify"}, "--verify belongs to flash, flash-chunks"},
      {{"backup", "a.bin", "b.bin"}, "unexpected argument b.bin"},
      {{"--port", "/dev/ttyUSB0", "/dev/ttyUSB1", "info"}, "unexpected argument /dev/ttyUSB1"},
      {{"info", "--port"}, "--port needs a value: DEVICE"},
      {{"info"}, "info needs --port DEVICE (torvel-cli ports lists the serial devices found)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliRun run = RunCli(c.args, dir_.Path(), 1);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "torvel-cli: " + c.line + "\nTry torvel-cli --help.\n");
  }
  // Any letter case names a parity.
  EXPECT_EQ(RunCli({"--parity", "MARK", "inspect", dir_.File("missing.bin")}, dir_.Path(), 1).err.find("--parity"),
            std::string::npos);
}

TEST_F(CliTest, UsageErrorsExitWithTwoAndTouchNothing) {
  StartSim();
  const std::string image = Image("new.bin", 1);
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a part of stderr
  };
  const std::vector<Case> cases = {
      {{}, "no command given"},
      {{"unknown-command"}, "torvel-cli: "},
      {{"--baud", "1234", "info"}, "--baud"},
      {{"--parity", "sometimes", "info"}, "--parity"},
      {{"flash"}, "IMAGE"},
      {{"flash", dir_.File("missing.bin")}, "missing.bin"},
      {{"inspect", image, "--include-boot"}, "--include-boot belongs to the flash command"},
      {{"flash-chunks", "MAINCODE"}, "is not CHUNK=FILE"},
      {{"flash-chunks", "MAINCODE=" + dir_.File("missing.bin")}, "missing.bin"},
      {{"flash-chunks", "0x03FC0100=" + image, "0x03FC0100=" + image}, "more than once"},
      {{"flash-chunks", "0x12345678=" + image}, "the receiver has no chunk 0x12345678"},
      {{"flash-chunks", "MAINCODE=" + image, "0x03fc0100=" + image}, "more than once"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, 2) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
  }
  // Only the two that name chunks the receiver must be asked about got as far as a connect.
  EXPECT_EQ(sim_->Burns(), 0);
  EXPECT_EQ(sim_->Reboots(), 0);

  // Without --port, nothing is read or opened.
  const CliRun noPort = RunCli({"info"}, dir_.Path(), kSpeedup);
  EXPECT_EQ(noPort.status, 2);
  EXPECT_TRUE(Contains(noPort.err, "info needs --port DEVICE")) << noPort.err;
}

TEST_F(CliTest, SettingsDecideWhatMayBeChosen) {
  StartSim();
  const std::string image = Image("new.bin", 1);

  WriteSettings(0, "E3000010,");
  const CliRun boot = Cli({"flash", image, "--include-boot"});
  EXPECT_EQ(boot.status, 2);
  EXPECT_TRUE(Contains(boot.err, "--include-boot is not allowed")) << boot.err;
  const CliRun byId = Cli({"flash-chunks", "0xE3000010=" + image});
  EXPECT_EQ(byId.status, 2);
  EXPECT_TRUE(Contains(byId.err, "is masked")) << byId.err;
  const CliRun byName = Cli({"flash-chunks", "BOOTLOADER=" + image});
  EXPECT_EQ(byName.status, 2);
  EXPECT_TRUE(Contains(byName.err, "is masked")) << byName.err;
  EXPECT_EQ(sim_->Burns(), 0);

  // The default settings file is setting.txt in the current folder.
  std::remove(dir_.File("setting.txt").c_str());
  const CliRun missing = RunCli({"--port", sim_->DevicePath(), "info"}, dir_.Path(), kSpeedup);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "Fail to Read setting.txt\n" + dir_.File("setting.txt") + ": not found\n");
  WriteSettings(1, "");
  const CliRun found = RunCli({"--port", sim_->DevicePath(), "info"}, dir_.Path(), kSpeedup);
  EXPECT_EQ(found.status, 0) << found.err;
}

TEST_F(CliTest, OfflineImageWalkTellsSoundFromCorrupt) {
  Bytes image = sim::SampleImage();
  WriteFile(dir_.File("sound.bin"), image);
  const CliRun sound = RunCli({"inspect", dir_.File("sound.bin")}, dir_.Path(), 1);
  EXPECT_EQ(sound.status, 0) << sound.err;
  const std::vector<std::string> lines = Lines(sound.out);
  ASSERT_EQ(lines.size(), 5u) << sound.out;
  EXPECT_EQ(lines[1], "0x00000000  0xE3000010  BOOTLOADER        V1.20             24688       65536       ok");
  EXPECT_EQ(lines[3], "0x00050000  0x04FB0100  DEFAULTDB         V1.00             8304        8320        NCRC");

  image[kMainAt + 0x200] ^= 0x01;  // a payload byte of the main chunk
  WriteFile(dir_.File("corrupt.bin"), image);
  const CliRun corrupt = RunCli({"inspect", dir_.File("corrupt.bin")}, dir_.Path(), 1);
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_TRUE(Contains(corrupt.err, "not sound at 0x00010000: ")) << corrupt.err;
  EXPECT_TRUE(Contains(corrupt.out, "0xE3000010")) << corrupt.out;  // the chunk before it passed
}

// Paths that lead to no file of bytes, wherever the program reads or writes one: the system's text or a line that
// names the path and why, the exit status of that kind of failure, and never an abort or an endless read.
TEST_F(CliTest, PathsThatAreNoFilesGetAClearRefusal) {
  StartSim();
  std::filesystem::create_directory(dir_.File("folder"));
  ASSERT_EQ(::mkfifo(dir_.File("fifo").c_str(), 0600), 0);
  for (const std::string& settings : {dir_.File("folder"), dir_.File("fifo"), std::string("/dev/zero")}) {
    SCOPED_TRACE("settings: " + settings);
    const CliRun run = RunCli({"--port", sim_->DevicePath(), "--settings", settings, "info"}, dir_.Path(), kSpeedup);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Fail to Read setting.txt\n" + settings + ": not a file of bytes (a folder, a FIFO or a device)\n");
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after --port and --settings
    int status;
    std::string err;  // a part of stderr
  };
  const std::vector<Case> cases = {
      // Walked before anything is sent, as inspect walks it.
      {"image: a FIFO", {"flash", dir_.File("fifo"), "--include-boot"}, 1,
       "fifo: the chunk chain is not sound at 0x00000000: it is not a file of bytes (a folder, a FIFO or a device)\n"
       "Nothing was sent: "},
      {"image: a device", {"flash", "/dev/zero", "--include-boot"}, 1,
       "/dev/zero: the chunk chain is not sound at 0x00000000: it is not a file of bytes"},
      {"image forced: a FIFO", {"flash", dir_.File("fifo"), "--include-boot", "--force"}, 1, "Can not open file"},
      {"chunk file: a FIFO", {"flash-chunks", "MAINCODE=" + dir_.File("fifo")}, 1, "Can not open file!\n"},
      {"chunk file: a device", {"flash-chunks", "MAINCODE=/dev/zero"}, 1, "Can not open file!\n"},
      {"inspect: a FIFO", {"inspect", dir_.File("fifo")}, 1,
       "fifo: the chunk chain is not sound at 0x00000000: it is not a file of bytes (a folder, a FIFO or a device)"},
      {"inspect: a device", {"inspect", "/dev/zero"}, 1,
       "/dev/zero: the chunk chain is not sound at 0x00000000: it is not a file of bytes"},
      {"backup: a folder", {"backup", dir_.File("folder")}, 1, "Can not open file!\n"},
      {"backup: a FIFO", {"backup", dir_.File("fifo")}, 1, "Can not open file!\n"},
      {"backup: a device", {"backup", "/dev/zero"}, 1, "Can not open file!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_TRUE(Contains(run.err, c.err)) << run.err;
    EXPECT_FALSE(Contains(run.out, "place       id")) << "a table header with no chunk under it";
  }
  EXPECT_EQ(sim_->Burns(), 0);

  // The issue as it was met: a folder named setting.txt in the current folder.
  std::remove(dir_.File("setting.txt").c_str());
  std::filesystem::create_directory(dir_.File("setting.txt"));
  const CliRun folder = RunCli({"--port", sim_->DevicePath(), "info"}, dir_.Path(), kSpeedup);
  EXPECT_EQ(folder.status, 2);
  EXPECT_EQ(folder.err,
            "Fail to Read setting.txt\n" + dir_.File("setting.txt") + ": not a file of bytes (a folder, a FIFO or a device)\n");
}

// The receiver's flash size is known from its information reply: an image that cannot fit is refused before a
// byte of it is sent, saying both sizes.
TEST_F(CliTest, ImageLargerThanTheFlashIsRefusedBeforeItIsSent) {
  sim::Options options;
  options.flashSize = 0x80000;
  options.flashTypeCode = 1;  // 512 KiB
  StartSim(options);
  WriteFile(dir_.File("new.bin"), sim::SampleImage(0x80000, 1));  // a main chunk of 512 KiB after the boot loader
  const CliRun run = Cli({"flash", dir_.File("new.bin"), "--include-boot"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(Lines(run.err), (std::vector<std::string>{
                                "The image (" + std::to_string(ReadBytes(dir_.File("new.bin")).size()) +
                                    " bytes) is larger than the receiver's flash (524288 bytes).",
                                "Download Failed!"}))
      << run.err;
  EXPECT_EQ(sim_->Commands(), (std::vector<std::string>{"comtest 10", "version -r"}));
}

// With --json, stdout holds one JSON document and nothing else; the texts go to stderr.
TEST_F(CliTest, JsonDocumentsForInfoInspectAndPorts) {
  StartSim();
  const CliRun info = Cli({"info", "--json"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(Contains(info.err, "Connect to STB, Please Wait \n")) << info.err;
  EXPECT_TRUE(Contains(info.err, "protocol version: 2.2\n")) << info.err;
  const nlohmann::json receiver = nlohmann::json::parse(info.out);  // throws on anything but one document
  EXPECT_EQ(receiver["protocol"], nlohmann::json({{"marker", true}, {"version", "2.2"}}));
  EXPECT_EQ(receiver["flash"]["size"], 0x200000);
  ASSERT_EQ(receiver["chunks"].size(), 3u);
  EXPECT_EQ(receiver["chunks"][0], nlohmann::json({{"index", 0}, {"place", 0}, {"id", "0xE3000010"},
                                                   {"name", "BOOTLOADER"}, {"version", "V1.20"},
                                                   {"length", 24688}, {"slot", 65536},
                                                   {"checksum", receiver["chunks"][0]["checksum"]}}));
  EXPECT_TRUE(std::regex_match(receiver["chunks"][0]["checksum"].get<std::string>(), std::regex("0x[0-9A-F]{8}")));
  EXPECT_EQ(receiver["chunks"][1]["place"], kMainAt);
  EXPECT_EQ(receiver["chunks"][2]["place"], kLastAt);
  EXPECT_EQ(receiver["chunks"][2]["id"], "0x04FB0100");

  Bytes image = sim::SampleImage();
  WriteFile(dir_.File("sound.bin"), image);
  image[kMainAt + 0x200] ^= 0x01;
  WriteFile(dir_.File("corrupt.bin"), image);
  const CliRun sound = RunCli({"inspect", "--json", dir_.File("sound.bin")}, dir_.Path(), 1);
  ASSERT_EQ(sound.status, 0) << sound.err;
  EXPECT_TRUE(Contains(sound.err, "3 chunks, chain sound")) << sound.err;
  const nlohmann::json walk = nlohmann::json::parse(sound.out);
  EXPECT_EQ(walk["sound"], true);
  EXPECT_FALSE(walk.contains("problem"));
  ASSERT_EQ(walk["chunks"].size(), 3u);
  EXPECT_EQ(walk["chunks"][1]["place"], kMainAt);
  EXPECT_EQ(walk["chunks"][2]["checksum"], "NCRC");
  EXPECT_EQ(walk["chunks"][2]["checked"], false);

  const CliRun corrupt = RunCli({"--json", "inspect", dir_.File("corrupt.bin")}, dir_.Path(), 1);
  EXPECT_EQ(corrupt.status, 1);
  const nlohmann::json broken = nlohmann::json::parse(corrupt.out);
  EXPECT_EQ(broken["sound"], false);
  EXPECT_EQ(broken["problem"]["place"], kMainAt);
  EXPECT_EQ(broken["chunks"].size(), 1u);

  const CliRun ports = RunCli({"ports", "--json"}, dir_.Path(), 1);
  ASSERT_EQ(ports.status, 0) << ports.err;
  EXPECT_TRUE(nlohmann::json::parse(ports.out)["ports"].is_array()) << ports.out;
  // flash, flash-chunks, backup and verify tell events instead: cli_station_test.cpp.
}

TEST_F(CliTest, VersionIsTheProjects) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"info", "--version"}}) {
    const CliRun run = RunCli(args, dir_.Path(), 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, std::string("torvel-cli ") + kVersion + "\n");
  }
}

// Four adapters of a bench, as recorded, in a fake sysfs: each line and each entry of the document tells them
// apart without trying them.
TEST_F(CliTest, PortsTellsTheAdaptersApart) {
  FakeSysfs sysfs({BuiltInTree(), FtdiTree(), Ch340Tree(), Cp210xTree()});
  const CliRun run = RunCli({"ports"}, dir_.Path(), 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "/dev/ttyS0  built-in serial port",
                "/dev/ttyUSB0  0403:6001  FTDI  FT232R USB UART  serial A10K3LZQ  "
                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0",
                "/dev/ttyUSB1  1a86:7523  USB Serial  /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0",
                "/dev/ttyUSB2  10c4:ea60  Silicon Labs  CP2102 USB to UART Bridge Controller  serial 0001  "
                "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0",
            }));

  const CliRun json = RunCli({"--json", "ports"}, dir_.Path(), 1);
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json document = nlohmann::json::parse(json.out);
  const nlohmann::json expected = nlohmann::json::parse(R"({"ports": [
    {"device": "/dev/ttyS0", "by_id": null, "vid": null, "pid": null, "serial": null, "manufacturer": null,
     "product": null, "description": "built-in serial port"},
    {"device": "/dev/ttyUSB0", "by_id": "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0",
     "vid": "0403", "pid": "6001", "serial": "A10K3LZQ", "manufacturer": "FTDI", "product": "FT232R USB UART",
     "description": "FTDI FT232R USB UART, serial A10K3LZQ"},
    {"device": "/dev/ttyUSB1", "by_id": "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0",
     "vid": "1a86", "pid": "7523", "serial": null, "manufacturer": null, "product": "USB Serial",
     "description": "USB Serial"},
    {"device": "/dev/ttyUSB2",
     "by_id": "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0",
     "vid": "10c4", "pid": "ea60", "serial": "0001", "manufacturer": "Silicon Labs",
     "product": "CP2102 USB to UART Bridge Controller",
     "description": "Silicon Labs CP2102 USB to UART Bridge Controller, serial 0001"}
  ]})");
  EXPECT_EQ(document, expected) << json.out;
  // The texts go to stderr, so that stdout holds the document alone.
  EXPECT_EQ(Lines(json.err).size(), 4u) << json.err;
}

// The README's usage block is what --help prints, for the program and for each command.
TEST_F(CliTest, HelpIsTheReadmeUsageBlock) {
  const std::string readme = ReadText(std::string(TORVEL_SOURCE_DIR) + "/README.md");
  const size_t section = readme.find("## torvel-cli");
  ASSERT_NE(section, std::string::npos);
  const size_t open = readme.find("```\n", section);
  ASSERT_NE(open, std::string::npos);
  const size_t close = readme.find("```\n", open + 4);
  ASSERT_NE(close, std::string::npos);
  const std::string usage = readme.substr(open + 4, close - open - 4);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"flash", "--help"}, {"--port", "x", "backup", "--help"}}) {
    const CliRun run = RunCli(args, dir_.Path(), 1);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, usage);
  }
}

}  // namespace
}  // namespace torvel::test
