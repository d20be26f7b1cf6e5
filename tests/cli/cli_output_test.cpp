// torvel-cli's terminal output without a receiver: which texts go to which stream, how growing status
// lines and progress are printed, and flash-chunks' argument forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "cli/chunk_arg.h"
#include "cli/line_trace.h"
#include "cli/platform.h"
#include "cli/shared_screen.h"
#include "cli/terminal_frontend.h"
#include "cli_process.h"

namespace torvel::cli {
namespace {

// A console writing to two scratch files, read back as text.
class OutputTest : public ::testing::Test {
 protected:
  // std::tmpfile opens each file for both writing and reading, and the file goes away when it is
  // closed, so every test gets two empty files that Out() and Err() can read back.
  OutputTest() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~OutputTest() override {
    std::fclose(out_);
    std::fclose(err_);
  }

  // Flushes what the console wrote, rewinds and reads to the end of the file, so each call returns
  // the whole text written so far, not just what came since the last read.
  static std::string Read(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  std::string Out() { return Read(out_); }
  std::string Err() { return Read(err_); }

  std::FILE* out_;
  std::FILE* err_;
};

// Growing status lines are held back until a status ends them, so each check runs only after the
// inner block has destroyed the console, progress display and frontend.
TEST_F(OutputTest, TextsGoVerbatimToTheirStreamAndGrowingStatusesGrowInPlace) {
  {
    // The false gives the behaviour for output that is not a terminal; the live-progress tests
    // pass true and get redrawn bars instead.
    Console console(out_, err_, false);
    ProgressDisplay progress(console);
    TerminalFrontend ui(console, progress);
    ui.OnStatus(StatusKind::Step, "Connect to STB, Please Wait ");
    ui.OnStatus(StatusKind::Step, "");
    ui.OnStatus(StatusKind::Step, "Test serial port ");
    ui.OnStatus(StatusKind::Step, "Test serial port .");
    ui.OnStatus(StatusKind::Step, "Test serial port ..");
    ui.OnStatus(StatusKind::Failure, "serial port probe error!");
    ui.ShowMessage(AppBox("failed 2"));
    ui.ShowMessage(HeadlineBox("12%", "Burn Error: Read flag error!"));
    ui.ShowMessage(NoticeBox("Slave: V1.20, Local: V1.20", Icon::Exclamation));
    ui.ShowMessage(WizardBox("Crc error!", "Error", Icon::Warning));
    ui.ShowMessage(BackupBox("Can not write file!", "Warning", Icon::Warning));
    ui.OnStep(Step::BackupOpeningPort);
  }
  // Only the last form of a growing line is printed, so "Test serial port " and "." vanish into
  // "..". NoticeBox and the step go to stdout, the other boxes and the failure go to stderr, and
  // HeadlineBox prints its text and then its headline on the next line.
  EXPECT_EQ(Out(),
            "Connect to STB, Please Wait \n"
            "Test serial port ..\n"
            "Slave: V1.20, Local: V1.20\n"
            "Opening the serial port\n");
  EXPECT_EQ(Err(),
            "serial port probe error!\n"
            "failed 2\n"
            "Burn Error: Read flag error!\n12%\n"
            "Crc error!\n"
            "Can not write file!\n");
}

// Two receivers on one log: each one's growing status is written whole once it ends, never into the middle
// of the other's, and every line carries its device.
TEST_F(OutputTest, ReceiversSharingALogKeepTheirLinesWhole) {
  {
    // Each ReceiverConsole writes through the shared screen under the prefix at its index: 0 gives
    // "A: " and 1 gives "B: ".
    SharedScreen screen(out_, err_, false, {"A: ", "B: "});
    ReceiverConsole a(screen, 0);
    ReceiverConsole b(screen, 1);
    ProgressDisplay progressA(a);
    ProgressDisplay progressB(b);
    TerminalFrontend uiA(a, progressA);
    TerminalFrontend uiB(b, progressB);
    uiA.OnStatus(StatusKind::Step, "Test serial port ");
    uiB.OnStatus(StatusKind::Step, "Test serial port ");
    uiA.OnStatus(StatusKind::Step, "Test serial port .");
    uiB.OnStatus(StatusKind::Failure, "serial port probe error!");
    uiA.OnStatus(StatusKind::Step, "Get Flash Chunk Information");
    progressB.Update({Phase::Transfer, 10, 0, 0});
    screen.Plain(Stream::Out, "A: ok");
  }
  // Traced: B's failure ends B's growing line, so "B: Test serial port " is written in its last
  // form. A's switch to a status that does not extend its line writes "A: Test serial port .". B's
  // progress line follows. A's pending status comes out before the plain text, which Plain writes
  // as given, adding no prefix.
  EXPECT_EQ(Out(),
            "B: Test serial port \n"
            "A: Test serial port .\n"
            "B: transfer  10%\n"
            "A: Get Flash Chunk Information\n"
            "A: ok\n");
  EXPECT_EQ(Err(), "B: serial port probe error!\n");
}

// Traced: 0, 4 and 9 stay below ten percent and print nothing. 15 and 34 fall in a decade already
// printed. The second run of 0 and 100 adds no line. Each burn report starts a new decade, so all
// three are printed. Percentages are right-aligned in three columns.
TEST_F(OutputTest, ProgressOffATerminalIsOneLinePerTenPercent) {
  {
    Console console(out_, err_, false);
    ProgressDisplay progress(console);
    for (int p : {0, 4, 9, 10, 15, 33, 34, 99, 100, 0, 100}) progress.Update({Phase::Transfer, p, 0, 0});
    // The burn reports every 64 KiB: its first report may already be past ten percent.
    for (int p : {24, 48, 100}) progress.Update({Phase::Burn, p, 0, 0});
    progress.Update({Phase::Dump, 100, 0, 0});  // a bar that ends at its first report
  }
  EXPECT_EQ(Out(),
            "transfer  10%\ntransfer  33%\ntransfer  99%\ntransfer 100%\n"
            "burn  24%\nburn  48%\nburn 100%\n"
            "dump 100%\n");
}

// Each update starts with a carriage return and redraws the 30-column bar, where 5% fills 1 column
// and 50% fills 15. The message first ends the bar with a newline, so the next update draws on a
// fresh line.
TEST_F(OutputTest, LiveProgressRedrawsOneLineThatOtherLinesNeverBreakInto) {
  {
    Console console(out_, err_, true);
    ProgressDisplay progress(console);
    progress.Update({Phase::Dump, 5, 0, 0});
    progress.Update({Phase::Dump, 50, 0, 0});
    console.Line(Stream::Out, "a message");
    progress.Update({Phase::Dump, 100, 0, 0});
  }
  const std::string bar5 = "dump [#                             ]   5%";
  const std::string bar50 = "dump [###############               ]  50%";
  const std::string bar100 = "dump [##############################] 100%";
  EXPECT_EQ(Out(), "\r" + bar5 + "\r" + bar50 + "\na message\n\r" + bar100 + "\n");
}

// Rates under 1024 B/s stay in bytes. 11520 B in 1 s is 11.25 KiB/s, shown with one decimal as
// 11.2. 3 MiB in 2 s gives 1.5 MiB/s. After only 10 ms no rate is shown at all.
TEST(ProgressRate, UnitsFollowTheRate) {
  using std::chrono::seconds;
  EXPECT_EQ(ProgressDisplay::FormatRate(1000, seconds(1)), "1000 B/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(11520, seconds(1)), "11.2 KiB/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(3 * 1024 * 1024, seconds(2)), "1.5 MiB/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(1000, std::chrono::milliseconds(10)), "");
}

// A clock the test moves by hand, so that rates and times are exact.
class ProgressClockTest : public OutputTest {
 protected:
  // The time starts at the clock's epoch. The returned function reads now_ on every call, so At()
  // moves the display's clock too, as long as the fixture outlives the display.
  ProgressDisplay::Clock::time_point now_{};
  std::function<ProgressDisplay::Clock::time_point()> Clock() {
    return [this] { return now_; };
  }
  // Converts fractional seconds to the clock's own duration type, so At(0.5) works as well as
  // whole seconds.
  void At(double seconds) {
    now_ = ProgressDisplay::Clock::time_point(
        std::chrono::duration_cast<ProgressDisplay::Clock::duration>(std::chrono::duration<double>(seconds)));
  }
};

// Traced: at 1 s, 500 bytes give 500 B/s, and the 500 bytes still to go take 1.0 s. At 2 s there
// is no time left to show, and the shorter bar is padded with spaces to cover the end of the
// longer one. The ended phase then prints 1000 bytes in 2.0 s.
TEST_F(ProgressClockTest, LiveBarShowsTimeLeftAndAnEndedPhaseSumsUp) {
  {
    Console console(out_, err_, true);
    ProgressDisplay progress(console, Clock());
    At(0);
    progress.Update({Phase::Dump, 0, 0, 1000});
    At(1);
    progress.Update({Phase::Dump, 50, 500, 1000});
    At(2);
    progress.Update({Phase::Dump, 100, 1000, 1000});
  }
  const std::string bar0 = "dump [                              ]   0%";
  const std::string bar50 = "dump [###############               ]  50%  500 B/s  1.0 s left";
  const std::string bar100 = "dump [##############################] 100%  500 B/s";
  EXPECT_EQ(Out(), "\r" + bar0 + "\r" + bar50 + "\r" + bar100 + std::string(bar50.size() - bar100.size(), ' ') +
                       "\ndump: 1000 bytes in 2.0 s, 500 B/s\n");
}

// now_ is still at the epoch when start is taken, so the summary spans 0 to 4 s. 4096 bytes in 4 s
// is 1024 B/s, shown as 1.0 KiB/s. The 0% report prints nothing off a terminal. At 1 s, 1000 bytes
// give 1000 B/s, and at 4 s, 2000 bytes give 500 B/s.
TEST_F(ProgressClockTest, OffATerminalTheSumsFollowTheLastPercentage) {
  {
    Console console(out_, err_, false);
    ProgressDisplay progress(console, Clock());
    const auto start = progress.Now();
    At(0);
    progress.Update({Phase::Transfer, 0, 0, 2000});
    At(1);
    progress.Update({Phase::Transfer, 50, 1000, 2000});
    At(4);
    progress.Update({Phase::Transfer, 100, 2000, 2000});
    EXPECT_TRUE(progress.AnyPhaseRan());
    progress.Summary(4096, start);
  }
  EXPECT_EQ(Out(),
            "transfer  50%  1000 B/s\n"
            "transfer 100%  500 B/s\n"
            "transfer: 2000 bytes in 4.0 s, 500 B/s\n"
            "total over the line: 4096 bytes in 4.0 s, 1.0 KiB/s\n");
}

// Under a minute durations use one decimal, but 59960 ms rounds to 60.0 and is shown as 1:00. 3725
// s is 1 h 2 min 5 s. The time-left cases fit a second argument of bytes still to go: 100 bytes in
// 2 s is 50 B/s, and 300 more take 6.0 s.
TEST(ProgressTimes, DurationsAndTimeLeft) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  EXPECT_EQ(ProgressDisplay::FormatDuration(milliseconds(0)), "0.0 s");
  EXPECT_EQ(ProgressDisplay::FormatDuration(milliseconds(4300)), "4.3 s");
  EXPECT_EQ(ProgressDisplay::FormatDuration(milliseconds(59960)), "1:00");
  EXPECT_EQ(ProgressDisplay::FormatDuration(seconds(65)), "1:05");
  EXPECT_EQ(ProgressDisplay::FormatDuration(seconds(3725)), "1:02:05");
  EXPECT_EQ(ProgressDisplay::FormatTimeLeft(0, 1000, seconds(3)), "");          // nothing done yet
  EXPECT_EQ(ProgressDisplay::FormatTimeLeft(100, 1000, milliseconds(400)), "");  // too early to tell
  EXPECT_EQ(ProgressDisplay::FormatTimeLeft(100, 300, seconds(2)), "6.0 s left");
  EXPECT_EQ(ProgressDisplay::FormatTimeLeft(1000, 0, seconds(2)), "0.0 s left");
}

// The trace's runs: what goes on one line and what starts a new one.
TEST(TraceRuns, EchoesJoinPausesAndOtherTurnsSplit) {
  // One write or read as the trace sees it: '>' for sent bytes, '<' for received ones.
  struct Piece {
    char direction;
    std::string bytes;
    int ms;  // when it crossed the line
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<std::string> lines;  // direction and bytes of each run, in order
  };
  // A block longer than any echo, which must still come out as a single run.
  const std::string block(1028, 'B');
  const Case cases[] = {
      {"a command sent byte by byte with its echo",
       {{'>', "c", 0}, {'<', "c", 1}, {'>', "o", 2}, {'<', "o", 3}, {'>', "\r", 4}, {'<', "\r", 5}},
       {">co\r", "<co\r"}},
      {"an echo followed by the reply, then the next command",
       {{'>', "a", 0}, {'<', "a", 1}, {'>', "b", 2}, {'<', "b", 3}, {'<', "OK", 4}, {'>', "c", 5}},
       {">ab", "<abOK", ">c"}},
      {"a block and its answer", {{'>', block, 0}, {'<', "\x06", 3}}, {">" + block, "<\x06"}},
      {"requests and answers that are no echo",
       {{'>', "AB", 0}, {'<', "x", 1}, {'>', "CD", 2}, {'<', "y", 3}},
       {">AB", "<x", ">CD", "<y"}},
      {"a pause within one direction", {{'>', "ab", 0}, {'>', "cd", 30}}, {">ab", ">cd"}},
      {"received bytes that trickle in", {{'<', "ab", 0}, {'<', "cd", 1}, {'<', "ef", 2}}, {"<abcdef"}},
  };
  using Time = TraceGrouper::Time;
  // Add returns the runs that this piece ended, and Finish returns those still open, so joining
  // both lists gives every run in order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TraceGrouper grouper;
    std::vector<TraceRun> runs;
    for (const Piece& p : c.pieces) {
      const auto ended = grouper.Add(p.direction, reinterpret_cast<const uint8_t*>(p.bytes.data()),
                                     static_cast<int>(p.bytes.size()), Time(std::chrono::milliseconds(p.ms)));
      runs.insert(runs.end(), ended.begin(), ended.end());
    }
    const auto last = grouper.Finish();
    runs.insert(runs.end(), last.begin(), last.end());
    std::vector<std::string> lines;
    for (const TraceRun& run : runs) lines.push_back(run.direction + run.bytes);
    EXPECT_EQ(lines, c.lines);
  }
}

// All 5000 bytes come in one Add and are cut at kMaxRun. Three runs with a full first run and a
// 5000 - 2*kMaxRun last run mean the middle run is full too.
TEST(TraceRuns, LongWritesAreCutAndLinesShowHexAndText) {
  TraceGrouper grouper;
  const std::vector<uint8_t> stream(5000, 0x41);
  std::vector<TraceRun> runs = grouper.Add('>', stream.data(), static_cast<int>(stream.size()), {});
  const auto last = grouper.Finish();
  runs.insert(runs.end(), last.begin(), last.end());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].bytes.size(), TraceGrouper::kMaxRun);
  EXPECT_EQ(runs[2].bytes.size(), 5000 - 2 * TraceGrouper::kMaxRun);

  // The line shows time to the microsecond, direction, byte count, the bytes in hex, and then the
  // text with bytes that cannot be printed shown as dots.
  std::tm time{};
  time.tm_hour = 12;
  time.tm_min = 34;
  time.tm_sec = 56;
  const TraceRun run{'<', {}, std::string("ok\r\n\xFF", 5)};
  EXPECT_EQ(LineTrace::FormatLine(time, 789012, run), "12:34:56.789012 < 5: 6F 6B 0D 0A FF  |ok...|");
}

// The text splits at its first '=', so the file may contain '='. The chunk is read as an id only
// when it is a 0x or 0X hex number that fits in 32 bits; anything else counts as a name and keeps
// the text as written. A missing '=' or an empty side fails with the CHUNK=FILE message.
TEST(ChunkArgs, IdsNamesAndMalformedArguments) {
  struct Case {
    const char* text;
    bool ok;
    bool byId;
    uint32_t id;
    const char* chunk;
    const char* file;
  };
  const Case cases[] = {
      {"0x04FB0100=a.bin", true, true, 0x04FB0100, "0x04FB0100", "a.bin"},
      {"0Xe3000010=dir/x=y.bin", true, true, 0xE3000010, "0Xe3000010", "dir/x=y.bin"},
      {"MAINCODE=b.bin", true, false, 0, "MAINCODE", "b.bin"},
      {"0x123456789=c", true, false, 0, "0x123456789", "c"},  // more than 32 bits: a name
      {"0xZZ=c", true, false, 0, "0xZZ", "c"},
      {"MAINCODE", false, false, 0, "", ""},
      {"=a.bin", false, false, 0, "", ""},
      {"MAINCODE=", false, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ChunkArg arg;
    std::string why;
    ASSERT_EQ(ParseChunkArg(c.text, arg, why), c.ok);
    if (!c.ok) {
      EXPECT_NE(why.find("is not CHUNK=FILE"), std::string::npos);
      continue;
    }
    EXPECT_EQ(arg.byId, c.byId);
    if (c.byId) {
      EXPECT_EQ(arg.id, c.id);
    }
    EXPECT_EQ(arg.chunk, c.chunk);
    EXPECT_EQ(arg.file, c.file);
  }
}

// Row 0 is the masked BOOT row, and rows 1 and 2 share one id. A masked row answers Masked even
// though it exists, and an id lookup settles on the first matching row.
TEST(ChunkArgs, MaskedRowsAreNeverChosen) {
  ReceiverInfo receiver;
  for (uint32_t id : {0xE3000010u, 0x03FC0100u, 0x03FC0100u}) {
    ChunkInfo row;
    row.id = id;
    const char* name = id == 0xE3000010u ? "BOOT" : "MAIN";
    std::copy(name, name + 4, row.name.begin());
    receiver.chunks.push_back(row);
  }
  TransferSettings settings;
  settings.maskedIds[0] = 0xE3000010u;
  settings.maskedCount = 1;

  ChunkArg boot{"BOOT", "f", false, 0};
  ChunkArg main{"0x03FC0100", "f", true, 0x03FC0100u};
  ChunkArg none{"OTHER", "f", false, 0};
  int index = -1;
  EXPECT_EQ(FindReceiverChunk(receiver, settings, boot, index), ChunkMatch::Masked);
  EXPECT_EQ(FindReceiverChunk(receiver, settings, main, index), ChunkMatch::Found);
  EXPECT_EQ(index, 1);  // the first row with that id
  EXPECT_EQ(FindReceiverChunk(receiver, settings, none, index), ChunkMatch::NotFound);
}

// Only a permission error gets a hint, naming the "dialout" group. Other errors give an empty
// hint.
TEST(OpenFailure, PermissionDeniedTellsHowToGetAccess) {
  EXPECT_NE(OpenFailureHint(EACCES).find("\"dialout\""), std::string::npos);
  EXPECT_EQ(OpenFailureHint(ENOENT), "");
  EXPECT_EQ(OpenFailureHint(EBUSY), "");
}

}  // namespace
}  // namespace torvel::cli
