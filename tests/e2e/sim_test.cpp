// The virtual receiver's own wire behaviour, seen from raw bytes on its pseudo-terminal (no CSerialLink, so
// that the PC side's reading of the protocol does not enter here).
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/bytes.h"
#include "image/crc.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/byte_pattern.h"
#include "torvel_version.h"

extern char** environ;

namespace torvel::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Be32(uint32_t v) {
  Bytes b(4);
  WriteBe32(b.data(), v);
  return b;
}

Bytes WithCrc(Bytes data) {
  const Bytes c = Be32(Crc32Mpeg2(data.data(), data.size()));
  data.insert(data.end(), c.begin(), c.end());
  return data;
}

// A one-byte tag (a packet's 'H', an acknowledgement's 'O', a status's verdict) before the bytes that follow it.
Bytes Tagged(uint8_t tag, const Bytes& rest) {
  Bytes b = {tag};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// The PC's end of the line, raw.
class Wire {
 public:
  explicit Wire(Options options) : sim_(std::move(options)) {
    std::string error;
    started_ = sim_.Start(&error);
    EXPECT_TRUE(started_) << error;
    fd_ = open(sim_.DevicePath().c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(fd_, 0);
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd_, TCSANOW, &tio);
  }
  ~Wire() {
    if (fd_ >= 0) close(fd_);
    sim_.Stop();
  }
  Simulator& sim() { return sim_; }

  void Write(const Bytes& b) { ASSERT_EQ(write(fd_, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
  void Write(const std::string& s) { Write(Bytes(s.begin(), s.end())); }

  // Up to n bytes, waiting at most 5 s for each.
  Bytes Read(size_t n) {
    Bytes out;
    while (out.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      uint8_t buf[4096];
      const ssize_t r = read(fd_, buf, std::min(sizeof buf, n - out.size()));
      if (r <= 0) break;
      out.insert(out.end(), buf, buf + r);
    }
    return out;
  }
  uint8_t ReadByte() {
    const Bytes b = Read(1);
    return b.empty() ? 0 : b[0];
  }
  uint32_t ReadBe32() {
    const Bytes b = Read(4);
    return b.size() == 4 ? torvel::ReadBe32(b.data()) : 0xDEADBEEF;
  }

  // As the PC sends commands: a byte at a time, each echoed before the next goes.
  void Command(const std::string& text) {
    for (char c : text) {
      Write(std::string(1, c));
      ASSERT_EQ(ReadByte(), static_cast<uint8_t>(c)) << "echo of '" << c << "' in \"" << text << "\"\n"
                                                     << sim_.Log();
    }
  }

  // "address A\r" and its answer.
  uint8_t Address(uint32_t a) {
    Command("address " + std::to_string(a) + "\r");
    return ReadByte();
  }

  // Format 1 / transferraw blocks; answers, one per block.
  std::string SendBlocks(const Bytes& data) {
    std::string answers;
    for (size_t at = 0; at < data.size() || (data.empty() && at == 0); at += 1024) {
      Write(WithCrc(Bytes(data.begin() + static_cast<long>(at),
                          data.begin() + static_cast<long>(std::min(data.size(), at + 1024)))));
      answers += static_cast<char>(ReadByte());
      if (data.empty()) break;
    }
    return answers;
  }

  // Waits at most 5 s for the line to hang up, as the PC's descriptor sees it when the receiver's side is
  // closed: poll reports POLLHUP, then a read gives 0 (end of file) or fails with EIO. Bytes that came
  // before go to *before.
  bool SeesHangUp(Bytes* before) {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
      uint8_t buf[256];
      const ssize_t r = read(fd_, buf, sizeof buf);
      if (r > 0) {
        before->insert(before->end(), buf, buf + r);
        continue;
      }
      return (p.revents & POLLHUP) != 0 && (r == 0 || errno == EIO);
    }
  }

  // "burn\r", its acceptance and its reports up to "F" or "E"; returns all of it.
  std::string Burn() {
    Command("burn\r");
    std::string reports;
    for (uint8_t b = ReadByte(); b != 0; b = ReadByte()) {
      reports += static_cast<char>(b);
      if (b == 'F' || b == 'E') break;
    }
    return reports;
  }

 private:
  Simulator sim_;
  int fd_ = -1;
  bool started_ = false;
};

Options WithFlash(Bytes flash, Marker marker = Marker::V22) {
  Options o;
  o.flash = std::move(flash);
  o.marker = marker;
  o.dataTimeoutMs = 3000;
  return o;
}

TEST(SimWire, EchoesCommandsAndPatternAndLogsUnknownCommands) {
  Wire w(WithFlash({}));
  w.Command("comtest 10\r");
  w.Command("0123456789");
  w.Command("\r");  // between probe tries: an empty line
  w.Command("frobnicate 3\r");
  w.Command("reboot\r");
  w.Command("comtest 10\r");
  EXPECT_EQ(w.sim().Handshakes(), 1);  // the second pattern never came
  EXPECT_EQ(w.sim().Reboots(), 1);
  EXPECT_EQ(w.sim().Commands(), (std::vector<std::string>{"comtest 10", "frobnicate 3", "reboot", "comtest 10"}));
  EXPECT_NE(w.sim().Log().find("unknown command: frobnicate 3"), std::string::npos) << w.sim().Log();
}

TEST(SimWire, WrongEchoFaultEndsTheFirstHandshakesAtTheCommandsLastByte) {
  Options o = WithFlash({});
  o.faults.wrongEchoHandshakes = 1;
  Wire w(o);
  w.Command("comtest 10");
  w.Write("\r");
  EXPECT_NE(w.ReadByte(), '\r');
  w.Write("\r");  // what the PC writes after a failed try
  EXPECT_EQ(w.ReadByte(), '\r');
  w.Command("comtest 10\r");
  w.Command("ABCDEFGHIJ");
  EXPECT_EQ(w.sim().Handshakes(), 1);
}

TEST(SimWire, VersionReplyForEachMarker) {
  const Bytes image = SampleImage();
  struct Case {
    Marker marker;
    int wordsBeforeBody;
    uint16_t first;
  };
  for (const Case& c : {Case{Marker::None, 1, 2 + 3 * 128}, Case{Marker::V21, 2, 0xB721}, Case{Marker::V22, 2, 0xB722}}) {
    SCOPED_TRACE(c.first);
    Options o = WithFlash(image, c.marker);
    o.flashTypeCode = 3;
    o.infoByte = 0x5A;
    Wire w(o);
    w.Command("version -r\r");
    const Bytes words = w.Read(2 * c.wordsBeforeBody);
    ASSERT_EQ(words.size(), 2u * c.wordsBeforeBody);
    EXPECT_EQ(ReadBe16(words.data()), c.first);
    const uint16_t length = ReadBe16(words.data() + words.size() - 2);
    ASSERT_EQ(length, 2 + 3 * 128);
    const Bytes body = w.Read(length);
    ASSERT_EQ(body.size(), length);
    EXPECT_EQ(w.ReadBe32(), Crc32Mpeg2(body.data(), body.size()));
    EXPECT_EQ(body[0], 3);
    EXPECT_EQ(body[1], 0x5A);
    // The headers as they stand in flash: boot loader at 0, main code at its slot, the last chunk after it.
    const uint32_t places[3] = {0, 0x10000, 0x50000};
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(std::equal(body.begin() + 2 + 128 * i, body.begin() + 2 + 128 * (i + 1), image.begin() + places[i]))
          << "header " << i;
    }
  }
}

TEST(SimWire, Format1TransferThenBurnChangesTheFlash) {
  Wire w(WithFlash(SampleImage(), Marker::None));  // no marker: format 1
  const Bytes data = test::BytePattern(2500, 3);
  EXPECT_EQ(w.Address(65536), 'O');
  w.Command("transfer 2500\r");
  ASSERT_EQ(w.ReadByte(), 'O');
  // Block 1 with a broken checksum first: refused, then accepted when sent right.
  EXPECT_EQ(w.SendBlocks(Bytes(data.begin(), data.begin() + 1024)), "O");
  Bytes bad = WithCrc(Bytes(data.begin() + 1024, data.begin() + 2048));
  bad.back() ^= 1;
  w.Write(bad);
  EXPECT_EQ(w.ReadByte(), 'E');
  EXPECT_EQ(w.SendBlocks(Bytes(data.begin() + 1024, data.end())), "OO");
  const std::string reports = w.Burn();
  EXPECT_EQ(reports, "OB0002\r\nF") << w.sim().Log();
  const Bytes flash = w.sim().Flash();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 65536));
  EXPECT_EQ(flash[65536 + 2500], SampleImage()[65536 + 2500]);  // untouched after the written range
  EXPECT_EQ(w.sim().Burns(), 1);
}

// The burnWrongByteAt fault: the burn reports success as usual, yet the flash byte at that offset is the
// inverse of what RAM held; a burn that does not write that offset is not touched by it.
TEST(SimWire, BurnWithAWeakCellReportsSuccessAndLeavesOneByteWrong) {
  constexpr uint32_t kAt = 0x10000;
  const Bytes data = test::BytePattern(70000, 7);  // two burn steps: 64 KiB, then the rest
  struct Case {
    const char* name;
    int cell;
    bool inRange;
  };
  for (const Case& c : {Case{"first byte burnt", kAt, true}, Case{"in the second step", kAt + 66000, true},
                        Case{"just past the burnt bytes", kAt + 70000, false}}) {
    SCOPED_TRACE(c.name);
    Options o = WithFlash(SampleImage(0x8000));
    o.flashSize = 0x40000;
    o.faults.burnWrongByteAt = c.cell;
    Wire w(o);
    ASSERT_EQ(w.Address(kAt), 'O');
    w.Command("transferraw " + std::to_string(data.size()) + "\r");
    ASSERT_EQ(w.ReadByte(), 'O');
    ASSERT_EQ(w.SendBlocks(data), std::string((data.size() + 1023) / 1024, 'O'));
    EXPECT_EQ(w.Burn(), "OB0064\r\nB0068\r\nF") << w.sim().Log();
    EXPECT_EQ(w.sim().Burns(), 1);

    Bytes expected = WithFlash(SampleImage(0x8000)).flash;
    expected.resize(o.flashSize, 0xFF);
    std::copy(data.begin(), data.end(), expected.begin() + kAt);
    if (c.inRange) expected[c.cell] = static_cast<uint8_t>(~data[c.cell - kAt]);
    EXPECT_EQ(w.sim().Flash(), expected);
  }
}

TEST(SimWire, Format2RepeatedLastBlockAfterABadAcknowledgementIsStoredOnce) {
  Options o = WithFlash({}, Marker::V21);  // a marker: format 2
  o.faults.badAckBlock = 2;
  Wire w(o);
  const Bytes data = test::BytePattern(2500, 9);
  w.Command("transfer 2500\r");
  auto sendPacket = [&](uint32_t k, uint32_t expectedAck) {
    w.Write(Tagged('H', WithCrc(Be32(k))));
    ASSERT_EQ(w.ReadByte(), 'C') << w.sim().Log();
    w.Write(WithCrc(Bytes(data.begin() + k * 1024, data.begin() + std::min<size_t>(data.size(), (k + 1) * 1024))));
    EXPECT_EQ(w.Read(9), Tagged('O', WithCrc(Be32(expectedAck))));
  };
  sendPacket(0, 0);
  sendPacket(1, 1);
  sendPacket(2, 3);  // wrong number: the PC repeats block 2
  sendPacket(2, 2);
  EXPECT_EQ(w.Address(0), 'O');
  EXPECT_EQ(w.Burn(), "OB0002\r\nF");
  const Bytes flash = w.sim().Flash();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin()));
  EXPECT_EQ(flash[2500], 0xFF);
}

// The vanishIn fault: the receiver's side closes once N bytes after the command's "\r" have come, and the PC's
// descriptor hangs up. Nothing answers the last byte taken; nothing after it is taken.
TEST(SimWire, VanishingReceiverHangsTheLineUpAfterItsBytes) {
  const Bytes data = test::BytePattern(2048, 5);
  struct Case {
    const char* name;
    std::string vanishIn;
    int after;
    std::string command;                  // sent and echoed byte by byte, without its "\r"
    std::function<void(Wire&)> exchange;  // the "\r" and what follows it, with its answers
    Bytes sentAfterCommand;               // what the receiver is to have taken after the "\r"
  };
  const Case cases[] = {
      {"at the \"\\r\", unechoed", "transferraw", 0, "transferraw 2048", [](Wire& w) { w.Write("\r"); }, {}},
      {"in a pattern, third byte unechoed", "comtest", 3, "comtest 10",
       [](Wire& w) {
         w.Command("\r01");
         w.Write("2");
       },
       {'0', '1', '2'}},
      // 1028 bytes of the first block and its CRC answered "O"; then 472 of the second block's are taken, and
      // the rest of it, though sent, never is.
      {"in the second block", "transferraw 2", 1500, "transferraw 2048",
       [&data](Wire& w) {
         w.Command("\r");
         ASSERT_EQ(w.ReadByte(), 'O');
         ASSERT_EQ(w.SendBlocks(Bytes(data.begin(), data.begin() + 1024)), "O");
         w.Write(WithCrc(Bytes(data.begin() + 1024, data.end())));
       },
       [&data] {
         Bytes taken = WithCrc(Bytes(data.begin(), data.begin() + 1024));
         taken.insert(taken.end(), data.begin() + 1024, data.begin() + 1024 + 472);
         return taken;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options o = WithFlash(SampleImage());
    o.faults.vanishIn = c.vanishIn;
    o.faults.vanishAfterBytes = c.after;
    Wire w(o);
    w.Command("reboot\r");  // a command before it is served as usual
    w.Command(c.command);
    c.exchange(w);
    Bytes late;
    EXPECT_TRUE(w.SeesHangUp(&late)) << w.sim().Log();
    EXPECT_EQ(late, Bytes{}) << "sent after the last byte taken";
    EXPECT_TRUE(w.sim().Vanished());
    // Not asked: whether the device's path is gone. A new pseudo-terminal anywhere on the machine (the tests
    // running beside this one) may take the freed number at once, so the hang-up above is the proof.
    Bytes expected;
    for (const std::string& line : {std::string("reboot\r"), c.command + "\r"}) {
      expected.insert(expected.end(), line.begin(), line.end());
    }
    expected.insert(expected.end(), c.sentAfterCommand.begin(), c.sentAfterCommand.end());
    EXPECT_EQ(w.sim().ReceivedBytes(), expected);
  }
}

TEST(SimWire, PacketedDumpSendsErasedPlacesAsBlankPacketsAndRepeatsARefusedOne) {
  Options o = WithFlash(test::BytePattern(1024, 1), Marker::V22);
  o.flashSize = 3 * 1024;
  Wire w(o);
  w.Command("dump 0 0\r");
  ASSERT_EQ(w.ReadBe32(), 3u * 1024);
  auto checkOf = [](uint32_t v) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return Crc32Mpeg2(le, 4);
  };
  struct Step {
    uint32_t n;
    bool blank;
    uint8_t verdict;
  };
  // Packet 1 refused once: the receiver sends it again.
  for (const Step& s : {Step{0, false, 'O'}, Step{1, true, 'E'}, Step{1, true, 'O'}, Step{2, true, 'O'}}) {
    SCOPED_TRACE(s.n);
    w.Write("H");
    EXPECT_EQ(w.ReadBe32(), s.n);
    EXPECT_EQ(w.ReadBe32(), 1024u);
    EXPECT_EQ(w.ReadBe32(), checkOf(s.n));
    EXPECT_EQ(w.ReadBe32(), checkOf(1024));
    w.Write("G");
    if (s.blank) {
      EXPECT_EQ(w.Read(12), WithCrc(Bytes{'B', 'L', 'A', 'N', 'K', 'P', 'C', 'K'}));
    } else {
      EXPECT_EQ(w.Read(1028), WithCrc(test::BytePattern(1024, 1)));
    }
    w.Write(WithCrc(Tagged(s.verdict, Be32(s.n))));  // the PC's status
  }
  w.Command("reboot\r");  // back in command mode: every packet was accepted
  EXPECT_EQ(w.sim().Reboots(), 1);
}

// A fresh folder under the temporary folder, removed with the object.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "torvel-sim-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const Bytes b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

struct ProgramRun {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] with its arguments (an argument vector, no shell); what it prints goes through files in scratch.
ProgramRun RunProgram(const std::vector<std::string>& args, const Scratch& scratch) {
  const std::string outPath = scratch.File(".stdout"), errPath = scratch.File(".stderr");
  std::vector<std::string> store = args;
  std::vector<char*> argv;
  for (std::string& a : store) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramRun run;
  int status = 0;
  if (r == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

// lzma_alone e IN OUT -lc0 -lp2, as the PC's compression runs it.
bool Encode(const std::string& in, const std::string& out, const Scratch& scratch) {
  return RunProgram({"/usr/bin/lzma_alone", "e", in, out, "-lc0", "-lp2"}, scratch).status == 0;
}

TEST(SimWire, CompressedRawStreamIsDecodedIntoRamAndABrokenOneRefused) {
  if (access("/usr/bin/lzma_alone", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/lzma_alone";
  const Bytes image = SampleImage(0x8000, 4);
  const Scratch scratch;
  const std::string in = scratch.File("image.bin"), out = in + ".7z";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  ASSERT_TRUE(Encode(in, out, scratch));
  const Bytes stream = ReadBytes(out);
  ASSERT_GT(stream.size(), 13u);

  Wire w(WithFlash({}));
  const std::string command = "transferraw -z " + std::to_string(image.size()) + " " + std::to_string(stream.size()) + "\r";
  // A wrong uncompressed size: the last block is answered with neither "O" nor "E".
  const std::string wrongSize = "transferraw -z " + std::to_string(image.size() + 1) + " " + std::to_string(stream.size()) + "\r";
  w.Command(wrongSize);
  ASSERT_EQ(w.ReadByte(), 'O');
  const std::string refused = w.SendBlocks(stream);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.substr(0, refused.size() - 1), std::string(refused.size() - 1, 'O'));
  EXPECT_NE(refused.back(), 'O');
  EXPECT_NE(refused.back(), 'E');

  w.Command(command);
  ASSERT_EQ(w.ReadByte(), 'O');
  EXPECT_EQ(w.SendBlocks(stream), std::string((stream.size() + 1023) / 1024, 'O')) << w.sim().Log();
  EXPECT_EQ(w.Address(0), 'O');
  EXPECT_EQ(w.Burn().back(), 'F');
  const Bytes flash = w.sim().Flash();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));
}

// torvel-sim as scripts and the README start it: what each command line does before any serving.
TEST(SimProgram, CommandLineAnswersAndRefusals) {
  const std::string program = std::string(TORVEL_BIN_DIR) + "/torvel-sim";
  const Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // all of stdout, or its beginning when it ends in "..."
    std::string err;  // the first line of stderr
  };
  const std::string usageStart = "usage: torvel-sim [options]\n...";
  const Case cases[] = {
      {{"--version"}, 0, std::string("torvel-sim ") + kVersion + "\n", ""},
      {{"--help"}, 0, usageStart, ""},
      {{"-h"}, 0, usageStart, ""},
      {{"--bogus"}, 2, "", "torvel-sim: unknown option --bogus"},
      {{"stray"}, 2, "", "torvel-sim: unknown option stray"},
      {{"--pace", "fast"}, 2, "", "torvel-sim: bad value for --pace: fast"},
      {{"--pace", "9600", "--pace", "-1"}, 2, "", "torvel-sim: bad value for --pace: -1"},
      {{"--pace", "9600", "1200"}, 2, "", "torvel-sim: unknown option 1200"},
      {{"--marker=2.3"}, 2, "", "torvel-sim: bad value for --marker: 2.3"},
      {{"--flash-size", "0x8000001"}, 2, "", "torvel-sim: bad value for --flash-size: 0x8000001"},
      {{"--fault-flip-rate", "1.5"}, 2, "", "torvel-sim: bad value for --fault-flip-rate: 1.5"},
      {{"--image"}, 2, "", "torvel-sim: --image needs a value"},
      {{"--image", scratch.File("missing.bin")}, 1, "",
       "torvel-sim: cannot read " + scratch.File("missing.bin") + ": No such file or directory"},
      {{"--write-sample", scratch.File("sample.bin")}, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(args, scratch);
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.out.size() >= 3 && c.out.compare(c.out.size() - 3, 3, "...") == 0) {
      EXPECT_EQ(run.out.substr(0, c.out.size() - 3), c.out.substr(0, c.out.size() - 3));
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.err);
    // A refused command line is followed by the usage, so the user sees what is accepted.
    if (c.status == 2) {
      EXPECT_NE(run.err.find("\n\nusage: torvel-sim [options]\n"), std::string::npos);
    }
  }
  EXPECT_EQ(ReadBytes(scratch.File("sample.bin")), SampleImage());
}

}  // namespace
}  // namespace torvel::sim
