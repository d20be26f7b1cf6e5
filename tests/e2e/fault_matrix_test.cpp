// Every fault the virtual receiver can inject, against every road it can hit, through the real roads and the
// real serial link. Each row checks what a user and a receiver rely on:
//   - the texts the system gives for that failure are shown;
//   - the road fails, or recovers, as that fault calls for, and never reports a success that did not happen;
//   - nothing is burnt after a transfer that failed;
//   - a backup file holds nothing but the complete image (equal to the flash) or is left exactly as it was;
//   - no lock is left held and the port is released (it can be opened again once the front end closes it);
//   - under a sped-up clock, a receiver that falls silent is given up on once the silence limit has passed (set
//     short here), not later, and the wait is told from its fifth second on.
// The run ends with the matrix printed as a table: fault, road, expected, got, pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/road_files.h"
#include "image/image_walk.h"
#include "link/time_source.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sample_flash.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace torvel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMainCodeId = 0x03FC0100;
constexpr uint32_t kFlashSize = 0x20000;  // enough for the image; the rest travels as blank packets
constexpr unsigned kBaseSpeedup = 10;     // the roads' pauses; an echo still gets 25 ms
constexpr unsigned kSilentSpeedup = 100;  // once the receiver is silent: the silence limit in a tenth of a second
constexpr int kSilenceLimitSeconds = 10;  // set short, as a user may; the notices begin at 5 s
constexpr unsigned kNoisySpeedup = 200;   // lines that lose or flip bytes: any wait may be the one that runs out
constexpr auto kNoisyRunLimit = std::chrono::seconds(8);  // then it is stopped: a road that hangs
constexpr auto kRunLimit = std::chrono::seconds(60);       // every other row ends long before
constexpr auto kGoneLimit = std::chrono::seconds(5);       // from the receiver vanishing to the road's end

enum class Road { Connect, ChunksPlain, ChunksPacketed, Whole, WholeZip, DumpPlain, DumpPacketed, DumpNoCheckWords };

const char* RoadName(Road r) {
  switch (r) {
    case Road::Connect: return "connect";
    case Road::ChunksPlain: return "chunks, format 1";
    case Road::ChunksPacketed: return "chunks, format 2";
    case Road::Whole: return "whole image";
    case Road::WholeZip: return "whole image, compressed";
    case Road::DumpPlain: return "dump, plain";
    case Road::DumpPacketed: return "dump, packeted";
    case Road::DumpNoCheckWords: return "dump, packeted, no check words";
  }
  return "?";
}

bool IsDownload(Road r) {
  return r == Road::ChunksPlain || r == Road::ChunksPacketed || r == Road::Whole || r == Road::WholeZip;
}

// The receiver each road talks to: the marker decides the transfer format, the dump form and compression.
sim::Marker MarkerOf(Road r) {
  switch (r) {
    case Road::ChunksPlain:
    case Road::DumpPlain:
    case Road::DumpNoCheckWords:
      return sim::Marker::None;
    case Road::WholeZip:
      return sim::Marker::V22;
    default:
      return sim::Marker::V21;
  }
}

enum class Expect {
  Fail,            // the road reports failure
  Recover,         // the road succeeds with the right result
  Either,          // a noisy line: either, but never a false success
  Gone,            // the receiver vanished: the road ends Gone within kGoneLimit, with the device-gone line
};

const char* ExpectName(Expect e) {
  switch (e) {
    case Expect::Fail: return "fails";
    case Expect::Recover: return "recovers";
    case Expect::Either: return "fails or recovers";
    case Expect::Gone: return "ends, device gone";
  }
  return "?";
}

struct Row {
  std::string fault;
  Road road;
  sim::Faults faults;
  Expect expect;
  // Texts the system must show (messages, captions, status lines); a trailing '*' matches a prefix.
  std::vector<std::string> texts;
  // A silent receiver: the road's last wait, counted from the echo of the command after which the receiver
  // fell silent, in milliseconds of the protocol's own clock (pauses included).
  int silentWaitMs = 0;
};

// Keeps test names short: the row's fault and road instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.fault << " / " << RoadName(row.road); }

sim::Faults Echo(int handshakes) {
  sim::Faults f;
  f.wrongEchoHandshakes = handshakes;
  return f;
}
sim::Faults SilentAfter(const char* word) {
  sim::Faults f;
  f.silentAfter = word;
  return f;
}
sim::Faults VanishIn(const char* command, int afterBytes) {
  sim::Faults f;
  f.vanishIn = command;
  f.vanishAfterBytes = afterBytes;
  return f;
}
sim::Faults ErrorBlock(int times) {
  sim::Faults f;
  f.errorBlock = 1;
  f.errorTimes = times;
  return f;
}
template <typename Set>
sim::Faults With(Set set) {
  sim::Faults f;
  set(f);
  return f;
}

constexpr char kProbeError[] = "serial port probe error!";
constexpr char kDownloadFailed[] = "Download Failed!";
constexpr char kDumpFailed[] = "Failed to dump.";

std::vector<Row> Rows() {
  const auto unknown = With([](sim::Faults& f) { f.unknownReplyBlock = 1; });
  const auto badAck = With([](sim::Faults& f) { f.badAckBlock = 1; });
  const auto badInfo = With([](sim::Faults& f) { f.badInfoChecksums = 1 << 30; });
  const auto burnError = With([](sim::Faults& f) { f.burnErrorAtKiB = 16; });
  const auto badDump = With([](sim::Faults& f) { f.badDumpChecksum = true; });
  const auto refuse = With([](sim::Faults& f) { f.refusePacketOnce = 2; });
  const auto repeat = With([](sim::Faults& f) { f.repeatPacket = 1; });
  const auto oversize = With([](sim::Faults& f) { f.oversizePacket = 3; });
  const auto badBlank = With([](sim::Faults& f) { f.badBlankPacket = 120; });  // an erased place
  const auto badCheck = With([](sim::Faults& f) { f.badCheckWord = true; });
  // Rates that hit a download's few reply bytes now and then; a dump, where nearly every byte comes from the
  // receiver, at a tenth of them so that the information reply before it mostly comes through.
  const auto flips = With([](sim::Faults& f) { f.flipRate = 0.002; f.seed = 7; });
  const auto drops = With([](sim::Faults& f) { f.dropRate = 0.002; f.seed = 11; });
  const auto dumpFlips = With([](sim::Faults& f) { f.flipRate = 0.0002; f.seed = 5; });
  const auto dumpDrops = With([](sim::Faults& f) { f.dropRate = 0.0001; f.seed = 3; });

  std::vector<Row> rows;
  for (Road r : {Road::Connect, Road::ChunksPlain, Road::ChunksPacketed, Road::Whole, Road::WholeZip,
                 Road::DumpPlain, Road::DumpPacketed}) {
    rows.push_back({"wrong echo, 2 handshakes", r, Echo(2), Expect::Recover, {}});
  }
  rows.push_back({"wrong echo, every handshake", Road::Connect, Echo(1000), Expect::Fail, {kProbeError}});
  rows.push_back({"wrong echo, every handshake", Road::Whole, Echo(1000), Expect::Fail, {kProbeError}});
  rows.push_back({"wrong echo, every handshake", Road::DumpPlain, Echo(1000), Expect::Fail, {kProbeError}});

  // Silence after every command of every road: the road ends once the silence limit has passed (the pauses
  // after the command's echo plus the limit), with its own failure texts and the line that says why. A
  // receiver silent after "comtest" fails the probe's echo waits, which are short of themselves.
  struct Silence {
    const char* word;
    std::vector<Road> roads;
    std::vector<std::string> texts;
    int pauseMs;  // between the command's echo and the wait that runs out
  };
  const std::string noAnswer = "No answer from the receiver for 5 s";
  const std::string stopped = "The receiver stopped answering (no byte for " + std::to_string(kSilenceLimitSeconds) + " s).";
  const std::vector<Road> downloads = {Road::ChunksPlain, Road::ChunksPacketed, Road::Whole, Road::WholeZip};
  const Silence silences[] = {
      {"version", {Road::Connect}, {"failed 2*"}, 1000},
      {"version", {Road::DumpPlain, Road::DumpPacketed}, {"read length version buffer failed"}, 500},
      {"address", downloads, {"Set Start Address Failed!"}, 0},
      {"move", {Road::ChunksPlain, Road::ChunksPacketed}, {kDownloadFailed}, 100},
      {"transfer", {Road::ChunksPlain}, {kDownloadFailed}, 20},
      {"transfer", {Road::ChunksPacketed}, {kDownloadFailed}, 100 + 150},  // and 150 ms of stale input
      {"transferraw", {Road::Whole, Road::WholeZip}, {kDownloadFailed}, 10},
      {"burn", downloads, {"No return data!", "burn error!", "Burn Flash Failed!"}, 10},
      {"dump", {Road::DumpPlain}, {kDumpFailed}, 0},
      {"dump", {Road::DumpPacketed}, {kDumpFailed}, 100},
  };
  for (Road r : {Road::Connect, Road::ChunksPlain, Road::ChunksPacketed, Road::Whole, Road::WholeZip,
                 Road::DumpPlain, Road::DumpPacketed}) {
    rows.push_back({"silent after \"comtest\"", r, SilentAfter("comtest"), Expect::Fail, {kProbeError}});
  }
  for (const Silence& silence : silences) {
    std::vector<std::string> texts = silence.texts;
    texts.push_back(noAnswer);
    texts.push_back(stopped);
    for (Road r : silence.roads) {
      rows.push_back({"silent after \"" + std::string(silence.word) + "\"", r, SilentAfter(silence.word),
                      Expect::Fail, texts, silence.pauseMs + kSilenceLimitSeconds * 1000});
    }
  }

  for (Road r : {Road::ChunksPlain, Road::ChunksPacketed, Road::Whole, Road::WholeZip}) {
    rows.push_back({"\"E\" once", r, ErrorBlock(1), Expect::Recover, {}});
  }
  rows.push_back({"\"E\" twice", Road::ChunksPlain, ErrorBlock(2), Expect::Fail, {kDownloadFailed}});
  rows.push_back({"\"E\" twice", Road::ChunksPacketed, ErrorBlock(2), Expect::Recover, {}});
  // Format 2 asks for a block ten times, then gives up.
  rows.push_back({"\"E\" 9 times", Road::ChunksPacketed, ErrorBlock(9), Expect::Recover, {}});
  rows.push_back({"\"E\" 10 times", Road::ChunksPacketed, ErrorBlock(10), Expect::Fail, {kDownloadFailed}});
  rows.push_back({"\"E\" twice", Road::Whole, ErrorBlock(2), Expect::Fail, {"Trans out of retry time!", kDownloadFailed}});
  rows.push_back({"\"E\" twice", Road::WholeZip, ErrorBlock(2), Expect::Fail, {"Trans out of retry time!", kDownloadFailed}});
  rows.push_back({"unknown reply byte", Road::ChunksPlain, unknown, Expect::Fail, {kDownloadFailed}});
  rows.push_back({"unknown reply byte", Road::Whole, unknown, Expect::Fail, {"Return is not recognize!", kDownloadFailed}});
  rows.push_back({"unknown reply byte", Road::WholeZip, unknown, Expect::Fail, {"Return is not recognize!", kDownloadFailed}});
  rows.push_back({"bad acknowledgement", Road::ChunksPacketed, badAck, Expect::Recover, {}});
  rows.push_back({"wrong information checksum", Road::Connect, badInfo, Expect::Fail, {"STB information transfer error", "Error"}});
  rows.push_back({"wrong information checksum", Road::DumpPlain, badInfo, Expect::Fail, {"STB information transfer error"}});
  rows.push_back({"wrong information checksum", Road::DumpPacketed, badInfo, Expect::Fail, {"STB information transfer error"}});
  for (Road r : {Road::ChunksPlain, Road::ChunksPacketed, Road::Whole}) {
    rows.push_back({"burn error report", r, burnError, Expect::Fail,
                    {"Burn Flash error, error address:*", "burn error!", "Burn Flash Failed!"}});
  }
  rows.push_back({"bad dump checksum", Road::DumpPlain, badDump, Expect::Fail, {"Crc error!", kDumpFailed}});
  for (Road r : {Road::DumpPacketed, Road::DumpNoCheckWords}) {
    rows.push_back({"corrupted packet", r, refuse, Expect::Recover, {}});
    rows.push_back({"repeated packet", r, repeat, Expect::Recover, {}});
    rows.push_back({"oversize packet", r, oversize, Expect::Recover, {}});
    rows.push_back({"bad blank packet", r, badBlank, Expect::Recover, {}});
  }
  rows.push_back({"wrong check word", Road::DumpPacketed, badCheck, Expect::Recover, {}});
  // Unplugged in the middle of each road; the download rows after a few blocks of data.
  rows.push_back({"vanishes in \"version\"", Road::Connect, VanishIn("version", 0), Expect::Gone, {}});
  rows.push_back({"vanishes in \"comtest\"", Road::Whole, VanishIn("comtest", 4), Expect::Gone, {kProbeError}});
  rows.push_back({"vanishes in \"transfer\"", Road::ChunksPlain, VanishIn("transfer", 3000), Expect::Gone,
                  {kDownloadFailed}});
  rows.push_back({"vanishes in \"transfer\"", Road::ChunksPacketed, VanishIn("transfer", 3000), Expect::Gone,
                  {kDownloadFailed}});
  for (Road r : {Road::Whole, Road::WholeZip}) {
    rows.push_back({"vanishes in \"transferraw\"", r, VanishIn("transferraw", 5000), Expect::Gone, {kDownloadFailed}});
  }
  rows.push_back({"vanishes in \"burn\"", Road::Whole, VanishIn("burn", 0), Expect::Gone, {"Burn Flash Failed!"}});
  rows.push_back({"vanishes in \"dump\"", Road::DumpPlain, VanishIn("dump", 1), Expect::Gone, {kDumpFailed}});
  rows.push_back({"vanishes in \"dump\"", Road::DumpPacketed, VanishIn("dump", 60), Expect::Gone, {kDumpFailed}});
  for (Road r : {Road::Connect, Road::ChunksPacketed, Road::Whole}) {
    rows.push_back({"line flips bytes", r, flips, Expect::Either, {}});
    rows.push_back({"line drops bytes", r, drops, Expect::Either, {}});
  }
  for (Road r : {Road::DumpPlain, Road::DumpPacketed}) {
    rows.push_back({"line flips bytes", r, dumpFlips, Expect::Either, {}});
    rows.push_back({"line drops bytes", r, dumpDrops, Expect::Either, {}});
  }
  return rows;
}

// ---- the printed matrix ----------------------------------------------------------------------------------

struct RowOutcome {
  std::string fault, road, expected, got;
  bool pass = false;
};

std::mutex outcomesMutex;
std::vector<RowOutcome>& Outcomes() {
  static std::vector<RowOutcome> all;
  return all;
}

class MatrixPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    std::lock_guard<std::mutex> lock(outcomesMutex);
    const auto& all = Outcomes();
    if (all.empty()) return;
    size_t w0 = 5, w1 = 4, w2 = 8, w3 = 3;
    for (const RowOutcome& o : all) {
      w0 = std::max(w0, o.fault.size());
      w1 = std::max(w1, o.road.size());
      w2 = std::max(w2, o.expected.size());
      w3 = std::max(w3, o.got.size());
    }
    auto line = [&](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                    const std::string& e) {
      std::printf("%-*s  %-*s  %-*s  %-*s  %s\n", static_cast<int>(w0), a.c_str(), static_cast<int>(w1), b.c_str(),
                  static_cast<int>(w2), c.c_str(), static_cast<int>(w3), d.c_str(), e.c_str());
    };
    std::printf("\nFault matrix\n");
    line("fault", "road", "expected", "got", "pass");
    std::printf("%s\n", std::string(w0 + w1 + w2 + w3 + 14, '-').c_str());
    int passed = 0;
    for (const RowOutcome& o : all) {
      line(o.fault, o.road, o.expected, o.got, o.pass ? "yes" : "NO");
      passed += o.pass ? 1 : 0;
    }
    std::printf("%d of %zu rows pass\n", passed, all.size());
  }
};

[[maybe_unused]] ::testing::Environment* const printer = ::testing::AddGlobalTestEnvironment(new MatrixPrinter);

// ---- the silent receiver's clock ---------------------------------------------------------------------------

// Watches the line from the PC's side. When the PC has had the echo of the command line after which the
// receiver falls silent, the clock is sped up to kSilentSpeedup on the spot, on the PC's own thread, before
// its next pause or wait starts: every wait of the silence runs under the fast clock, and the echo waits
// before it keep their ordinary budget. Also counts the writes made after the silence began.
class SilenceStart : public LinkTrace {
 public:
  explicit SilenceStart(std::string word) : word_(std::move(word)) {}

  void Sent(const uint8_t* data, int n) override {
    if (began_) {
      writesAfter_ += 1;
      return;
    }
    for (int i = 0; i < n; ++i) {
      if (data[i] == '\r') {
        // The test pattern has no "\r" of its own, so the command after it shares its line.
        armed_ = line_.find(word_) != std::string::npos;
        line_.clear();
      } else {
        line_.push_back(static_cast<char>(data[i]));
      }
    }
  }
  void Received(const uint8_t* data, int n) override {
    if (!armed_ || began_) return;
    if (std::find(data, data + n, uint8_t{'\r'}) == data + n) return;
    SetTimeSpeedup(kSilentSpeedup);
    start_ = Clock::now();
    began_ = true;
  }

  bool Began() const { return began_; }
  int WritesAfter() const { return writesAfter_; }
  Clock::time_point Start() const { return start_; }

 private:
  std::string word_;
  std::string line_;
  bool armed_ = false;
  std::atomic<bool> began_{false};
  std::atomic<int> writesAfter_{0};
  Clock::time_point start_{};
};

// Runs a road on a worker thread, as the front ends do. A road that is still running when until() says so
// (a format 2 block asked for again and again) is stopped the one way a front end can: a stop request on the
// link. True when it had to be stopped.
template <typename Road, typename Until>
bool RunRoad(CSerialLink& link, Road road, Until until) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    road();
    done = true;
  });
  while (!done && !until()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool stopped = !done;
  if (stopped) link.RequestStop();
  worker.join();
  link.ClearStop();
  return stopped;
}

// ---- the fixture -------------------------------------------------------------------------------------------

// What a clean connect learnt of a receiver of each marker: the download rows start from it, as page 3 does.
struct Connected {
  ReceiverInfo receiver;
  TransferSettings transfer;
  FirstChunkVersion firstChunkVersion{};
};

class FaultMatrix : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test::ScratchFolder>();
    imagePath_ = *folder_ / "new.bin";
    test::WriteFile(imagePath_, test::NewSampleImage());
  }
  static void TearDownTestSuite() {
    folder_.reset();
    connected_.clear();
  }

  static sim::Options OptionsFor(Road road) {
    sim::Options o;
    o.flash = test::OldSampleImage();
    o.flashSize = kFlashSize;
    o.flashTypeCode = 1;
    o.marker = MarkerOf(road);
    return o;
  }

  // A clean receiver's table, read once per marker.
  static const Connected& CleanConnect(Road road) {
    const sim::Marker marker = MarkerOf(road);
    auto found = connected_.find(marker);
    if (found != connected_.end()) return found->second;
    test::SimLink s(OptionsFor(road));
    EXPECT_TRUE(s.Ok()) << s.Error();
    Session& session = s.Session();
    test::RecordingFrontend ui;
    SetTimeSpeedup(kBaseSpeedup);
    EXPECT_EQ(ConnectWorker(session, ui).outcome, Outcome::Done) << s.Sim().Log();
    SetTimeSpeedup(1);
    Connected c{session.receiver, session.transfer, session.firstChunkVersion};
    return connected_.emplace(marker, std::move(c)).first->second;
  }

  void TearDown() override { SetTimeSpeedup(1); }

  // Every text the user was shown: message texts and captions, control texts, the report's status lines.
  std::vector<std::string> Shown(const test::RecordingFrontend& ui, const std::vector<std::string>& more) const {
    std::vector<std::string> all = more;
    for (const auto& e : ui.Events()) {
      if (e.kind == test::RecordingFrontend::Event::kMessage) {
        all.push_back(e.message.text);
        if (!e.message.caption.empty()) all.push_back(e.message.caption);
      } else if (e.kind == test::RecordingFrontend::Event::kStatus) {
        all.push_back(e.text);
      }
    }
    return all;
  }

  static bool Has(const std::vector<std::string>& shown, const std::string& want) {
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& s) {
      if (!want.empty() && want.back() == '*') return s.rfind(want.substr(0, want.size() - 1), 0) == 0;
      return s == want;
    });
  }

  // The port is free again once the front end has closed the link: it can be opened anew.
  static void ExpectPortReleased(test::SimLink& s) {
    s.Link().Close();
    EXPECT_FALSE(s.Link().IsOpen());
    CSerialLink again;
    EXPECT_EQ(again.Open(s.Device(), 115200, kParityEven), 1) << "the port is still held";
    again.Close();
  }

  static std::vector<uint8_t> ExpectedFlashAfterDownload(Road road, const ChunkSelection& chosen) {
    if (road == Road::Whole) return test::SampleFlashAfter(test::SampleDownload::WholeImage);
    if (road == Road::WholeZip) return test::SampleFlashAfter(test::SampleDownload::WholeImageWithoutBoot);
    return test::SampleFlashAfter(test::SampleDownload::ChosenChunk, chosen);
  }

  static std::unique_ptr<test::ScratchFolder> folder_;
  static std::string imagePath_;
  static std::map<sim::Marker, Connected> connected_;
};

std::unique_ptr<test::ScratchFolder> FaultMatrix::folder_;
std::string FaultMatrix::imagePath_;
std::map<sim::Marker, Connected> FaultMatrix::connected_;

TEST_P(FaultMatrix, Row) {
  const Row& row = GetParam();
  const bool noisy = row.faults.flipRate > 0 || row.faults.dropRate > 0;
  Connected clean;
  if (IsDownload(row.road)) {
    ASSERT_NO_FATAL_FAILURE(clean = CleanConnect(row.road));
  }

  sim::Options options = OptionsFor(row.road);
  options.faults = row.faults;
  test::SimLink s(options);
  ASSERT_TRUE(s.Ok()) << s.Error();
  SilenceStart watch(row.faults.silentAfter);
  if (row.silentWaitMs > 0) s.Link().SetTrace(&watch);
  s.Link().SetSilenceLimit(kSilenceLimitSeconds);
  test::RecordingFrontend ui;
  SetTimeSpeedup(noisy ? kNoisySpeedup : kBaseSpeedup);
  const Clock::time_point started = Clock::now();
  // A noisy line's own time limit, or a hang.
  Clock::time_point vanished{};
  const auto until = [&] {
    if (vanished == Clock::time_point{} && s.Sim().Vanished()) vanished = Clock::now();
    return Clock::now() - started > (noisy ? kNoisyRunLimit : kRunLimit);
  };

  bool ok = false;
  bool gone = false;
  bool stopped = false;
  std::vector<std::string> statuses;
  Clock::time_point end{};
  std::string backupPath;
  const std::vector<uint8_t> previousBackup = {'a', 'n', ' ', 'o', 'l', 'd', ' ', 'b', 'a', 'c', 'k', 'u', 'p'};

  if (row.road == Road::Connect) {
    Session& session = s.Session();
    stopped = RunRoad(s.Link(), [&] {
      const Outcome outcome = ConnectWorker(session, ui).outcome;
      ok = outcome == Outcome::Done;
      gone = outcome == Outcome::Gone;
    }, until);
    end = Clock::now();
    if (ok) {
      EXPECT_EQ(session.receiver.chunks.size(), 3u);
    } else {
      EXPECT_TRUE(session.receiver.chunks.empty());  // page 2 never sees a table from a failed query
    }
  } else if (IsDownload(row.road)) {
    Session& session = s.Session();
    session.receiver = clean.receiver;
    session.transfer = clean.transfer;
    session.firstChunkVersion = clean.firstChunkVersion;
    DownloadChoice choice;
    ChunkSelection chosen;
    if (row.road == Road::ChunksPlain || row.road == Road::ChunksPacketed) {
      ASSERT_EQ(session.receiver.chunks.size(), 3u);
      choice.updateAll = false;
      choice.selection.resize(3);
      uint8_t bootVersion[16] = {};
      ASSERT_TRUE(FindChunkInImage(imagePath_, kMainCodeId, chosen.fileOffset, chosen.byteCount, bootVersion));
      chosen.path = imagePath_;
      chosen.headerInFile = true;
      choice.selection[1] = chosen;
    } else {
      choice.updateAll = true;
      choice.includeBoot = row.road == Road::Whole;
      choice.imagePath = imagePath_;
    }
    const size_t commandsBefore = s.Sim().Commands().size();

    DownloadResult report;
    stopped = RunRoad(s.Link(), [&] { report = DownloadWorker(session, choice, ui); }, until);
    end = Clock::now();
    ok = report.outcome == Outcome::Done;
    gone = report.outcome == Outcome::Gone;
    statuses = {report.status};

    const auto commands = s.Sim().Commands();
    const bool burnSent = std::find(commands.begin() + static_cast<std::ptrdiff_t>(commandsBefore), commands.end(),
                                    "burn") != commands.end();
    const std::vector<uint8_t> flash = s.Sim().Flash();
    const std::vector<uint8_t> image(flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(test::OldSampleImage().size()));
    if (ok) {
      EXPECT_EQ(s.Sim().Burns(), 1);
      EXPECT_TRUE(image == ExpectedFlashAfterDownload(row.road, chosen)) << "a download reported done wrote another image";
      EXPECT_EQ(report.status, "Success to Download.");
    } else if (report.status != "Burn Flash Failed!") {
      // The transfer (or a step before it) failed: nothing may be burnt.
      EXPECT_FALSE(burnSent) << "burn after a failed transfer";
      EXPECT_EQ(s.Sim().Burns(), 0);
      EXPECT_TRUE(image == test::OldSampleImage()) << "the flash changed after a failed download";
    }
    if (!ok) {
      EXPECT_FALSE(report.status.empty()) << "a failed download with no status";
    }
  } else {
    BackupSession backup;
    static int backups = 0;
    backupPath = *folder_ / ("backup-" + std::to_string(++backups) + ".bin");
    ASSERT_NO_FATAL_FAILURE(test::WriteFile(backupPath, previousBackup));
    backup.fileName = backupPath;
    Session& session = s.Session();
    session.transfer = TransferSettings{};
    session.transfer.transferFormat = row.road == Road::DumpNoCheckWords ? TransferFormat::Packeted : TransferFormat::Plain;
    stopped = RunRoad(s.Link(), [&] {
      const Outcome outcome = DoBackup(backup, session, ui);
      ok = outcome == Outcome::Done;
      gone = outcome == Outcome::Gone;
    }, until);
    end = Clock::now();

    const std::vector<uint8_t> file = test::ReadFile(backupPath);
    if (ok) {
      EXPECT_TRUE(file == s.Sim().Flash()) << "the backup file is not the receiver's flash";
      EXPECT_FALSE(s.Link().IsOpen());  // the reboot closed it
    } else {
      EXPECT_TRUE(file == previousBackup) << "a failed backup changed the file";
    }
    const std::string name = std::filesystem::path(backupPath).filename().string();
    for (const std::string& entry : folder_->Entries()) {
      EXPECT_NE(entry.rfind(name + ".", 0), 0u) << "a temporary was left: " << entry;
    }
  }
  SetTimeSpeedup(1);
  s.Link().SetTrace(nullptr);
  if (row.expect == Expect::Gone) {
    // Nothing to open again: the device is gone. The link still knows it after the front end closed it.
    s.Link().Close();
    EXPECT_TRUE(s.Link().DeviceGone());
  } else {
    ExpectPortReleased(s);
  }

  // The texts of the failure.
  const std::vector<std::string> shown = Shown(ui, statuses);
  for (const std::string& text : row.texts) EXPECT_TRUE(Has(shown, text)) << "not shown: \"" << text << "\"";
  if (!ok && !stopped) {
    EXPECT_FALSE(ui.Messages().empty() && statuses.empty() && ui.Statuses().empty())
        << "a failure with nothing shown";
  }

  // A silent receiver is given up on when its wait runs out: not before, and not much later.
  if (row.silentWaitMs > 0) {
    ASSERT_TRUE(watch.Began()) << "the receiver never fell silent\n" << s.Sim().Log();
    const double waitedMs =
        std::chrono::duration<double, std::milli>(end - watch.Start()).count() * kSilentSpeedup;
    EXPECT_LE(waitedMs, row.silentWaitMs * 1.3 + 20000) << "waited past the silence limit";
    EXPECT_GE(waitedMs, row.silentWaitMs * 0.95) << "gave up early";
  }

  // A vanished receiver is told apart from a silent one: the road ends at once, not after its waits, and
  // says so naming the device.
  if (row.expect == Expect::Gone) {
    ASSERT_TRUE(s.Sim().Vanished()) << "the receiver never vanished\n" << s.Sim().Log();
    if (vanished == Clock::time_point{}) vanished = end;  // it vanished in the last moment of the road
    EXPECT_LT(end - vanished, kGoneLimit) << "the road went on after the device was gone";
    EXPECT_TRUE(Has(shown, "The serial device " + s.Device() + " is gone (unplugged?)"));
  }

  std::string got = ok ? "recovered" : stopped ? "retried until stopped" : gone ? "gone" : "failed";
  bool pass = false;
  switch (row.expect) {
    case Expect::Gone: pass = gone && !stopped; break;
    case Expect::Fail: pass = !ok && !stopped && !gone; break;
    case Expect::Recover: pass = ok && !stopped; break;
    case Expect::Either: pass = true; break;
  }
  EXPECT_TRUE(pass) << "expected the road to " << ExpectName(row.expect) << ", it " << got << "\n" << s.Sim().Log();
  pass = pass && !HasFailure();
  if (!ok && !shown.empty() && row.expect != Expect::Recover) {
    // What the user read last is the most telling part of a failure.
    const auto messages = ui.MessageTexts();
    got += ": " + (!messages.empty() ? messages.back() : !statuses.empty() ? statuses.front() : shown.back());
  }
  std::lock_guard<std::mutex> lock(outcomesMutex);
  Outcomes().push_back({row.fault, RoadName(row.road), ExpectName(row.expect), got, pass});
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name = std::to_string(info.index) + "_" + info.param.fault + "_" + RoadName(info.param.road);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFault, FaultMatrix, ::testing::ValuesIn(Rows()), RowName);

}  // namespace
}  // namespace torvel
