// torvel-cli's terminal output without a receiver: which texts go to which stream, how growing status
// lines and progress are printed, and flash-chunks' argument forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include "cli/chunk_arg.h"
#include "cli/platform.h"
#include "cli/terminal_frontend.h"
#include "cli_process.h"

namespace torvel::cli {
namespace {

// A console writing to two scratch files, read back as text.
class OutputTest : public ::testing::Test {
 protected:
  OutputTest() : out_(std::tmpfile()), err_(std::tmpfile()) {}
  ~OutputTest() override {
    std::fclose(out_);
    std::fclose(err_);
  }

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

TEST_F(OutputTest, TextsGoVerbatimToTheirStreamAndGrowingStatusesGrowInPlace) {
  {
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

TEST(ProgressRate, UnitsFollowTheRate) {
  using std::chrono::seconds;
  EXPECT_EQ(ProgressDisplay::FormatRate(1000, seconds(1)), "1000 B/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(11520, seconds(1)), "11.2 KiB/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(3 * 1024 * 1024, seconds(2)), "1.5 MiB/s");
  EXPECT_EQ(ProgressDisplay::FormatRate(1000, std::chrono::milliseconds(10)), "");
}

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

TEST(ChunkArgs, MaskedRowsAreNeverChosen) {
  ReceiverInfo receiver;
  for (uint32_t id : {0xE3000010u, 0x03FC0100u, 0x03FC0100u}) {
    ChunkInfo row;
    row.id = id;
    const char* name = id == 0xE3000010u ? "BOOT" : "MAIN";
    std::copy(name, name + 4, row.name.begin());
    receiver.chunks.push_back(row);
  }
  receiver.chunkCount = 3;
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

TEST(OpenFailure, PermissionDeniedTellsHowToGetAccess) {
  EXPECT_NE(OpenFailureHint(EACCES).find("\"dialout\""), std::string::npos);
  EXPECT_EQ(OpenFailureHint(ENOENT), "");
  EXPECT_EQ(OpenFailureHint(EBUSY), "");
}

}  // namespace
}  // namespace torvel::cli
