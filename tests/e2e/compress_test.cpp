// Cutting the boot-loader slot and compressing with the real encoder the build links beside the programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/compress.h"
#include "image/whole_image.h"
#include "support/recording_frontend.h"

extern char** environ;

namespace torvel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using ::testing::ElementsAre;

Bytes Pattern(size_t size) {
  Bytes bytes(size);
  uint32_t x = 12345;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245 + 12345;
    // Compressible but not trivial: runs of a few byte values.
    bytes[i] = static_cast<uint8_t>((x >> 16) % 7 + (i / 4096) % 3);
  }
  return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunProgram(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Compress : public ::testing::Test {
 protected:
  void SetUp() override {
    // Blanks, quotes and a semicolon: none of them may change what is run, as no shell is involved.
    dir_ = fs::temp_directory_path() / ("torvel-compress-" + std::to_string(getpid()) + " it's \"a\";x");
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // An encoder stand-in: a shell script with the given body.
  std::string Script(const std::string& name, const std::string& body) const {
    const std::string path = Path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  void ExpectOneError(const std::string& text, Icon icon) const {
    const std::vector<Message> boxes = ui_.Messages();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].owner, BoxOwner::Wizard);
    EXPECT_EQ(boxes[0].icon, icon);
  }

  fs::path dir_;
  test::RecordingFrontend ui_;
};

TEST_F(Compress, ProgramDirectoryAndEncoderBesideIt) {
  const std::string dir = GetProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(fs::canonical(dir), fs::canonical(TORVEL_BIN_DIR));
  EXPECT_EQ(EncoderPath(), dir + "lzma");
  EXPECT_EQ(access(EncoderPath().c_str(), X_OK), 0) << "the build links the encoder beside the programs";
}

TEST_F(Compress, ReadWholeFileTakesRegularFilesOnly) {
  WriteFile(Path("a.bin"), Pattern(1234));
  std::vector<uint8_t> data;
  ASSERT_TRUE(ReadWholeFile(ui_, Path("a.bin"), data));
  EXPECT_EQ(data, Pattern(1234));
  for (const std::string& path : {Path("missing.bin"), dir_.string()}) {
    test::RecordingFrontend ui;
    EXPECT_FALSE(ReadWholeFile(ui, path, data)) << path;
    EXPECT_THAT(ui.MessageTexts(), ElementsAre("Can not open file!"));
  }
}

TEST_F(Compress, StripAnImageOfExactlyTheBootSlot) {
  WriteFile(Path("main.bin"), Pattern(0x10000));
  PreparedImage image;
  ASSERT_TRUE(PrepareWholeImage(ui_, Path("main.bin"), true, 0x10000, false, image));
  const std::string tmp = Path("main.bin") + ".tmp";
  EXPECT_EQ(image.temporaries, std::vector<std::string>{tmp});
  EXPECT_TRUE(fs::exists(tmp));
  EXPECT_EQ(fs::file_size(tmp), 0u);
  EXPECT_TRUE(image.data.empty());
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(Compress, StripOverwritesAnEarlierTmp) {
  const Bytes image = Pattern(0x10000 + 3000);
  WriteFile(Path("main.bin"), image);
  WriteFile(Path("main.bin.tmp"), Bytes(0x20000, 0xEE));  // left by an earlier failed run, and longer
  PreparedImage prepared;
  ASSERT_TRUE(PrepareWholeImage(ui_, Path("main.bin"), true, 0x10000, false, prepared));
  EXPECT_EQ(ReadFile(Path("main.bin.tmp")), Bytes(image.begin() + 0x10000, image.end()));
  EXPECT_EQ(prepared.data, Bytes(image.begin() + 0x10000, image.end()));
  EXPECT_EQ(prepared.uncompressed, prepared.data.size());
  EXPECT_FALSE(prepared.zipped);
}

TEST_F(Compress, StripRefusals) {
  WriteFile(Path("short.bin"), Pattern(0x8000));
  PreparedImage image;
  EXPECT_FALSE(PrepareWholeImage(ui_, Path("short.bin"), true, 0x10000, false, image));
  ExpectOneError("Can not read file, not enough memory!", Icon::None);
  EXPECT_FALSE(fs::exists(Path("short.bin.tmp")));

  test::RecordingFrontend missing;
  EXPECT_FALSE(PrepareWholeImage(missing, Path("missing.bin"), true, 0x10000, false, image));
  EXPECT_THAT(missing.MessageTexts(), ElementsAre("Can not open file!"));
  EXPECT_EQ(missing.Messages()[0].icon, Icon::Error);
}

TEST_F(Compress, StripTmpThatCannotBeCreatedOrWrittenIsAFailure) {
  WriteFile(Path("main.bin"), Pattern(0x10000 + 5000));
  PreparedImage image;

  fs::create_directory(Path("main.bin.tmp"));  // a folder stands where the .tmp goes
  EXPECT_FALSE(PrepareWholeImage(ui_, Path("main.bin"), true, 0x10000, false, image));
  ExpectOneError("Can create temporary file!", Icon::Error);
  fs::remove(Path("main.bin.tmp"));

  // The .tmp opens but every write fails as on a full disk: never reported as done.
  fs::create_symlink("/dev/full", Path("main.bin.tmp"));
  test::RecordingFrontend full;
  EXPECT_FALSE(PrepareWholeImage(full, Path("main.bin"), true, 0x10000, false, image));
  EXPECT_THAT(full.MessageTexts(), ElementsAre("Write temporary file error!"));
}

TEST_F(Compress, RealEncoderWritesWhatDecodesBack) {
  const Bytes image = Pattern(200000);
  const std::string in = Path("main.bin.tmp");
  const std::string out = in + ".7z";
  WriteFile(in, image);
  WriteFile(out, Bytes(10, 0x55));  // stale: must be replaced, not appended to or kept
  ASSERT_TRUE(CompressImage(ui_, in, out));
  EXPECT_TRUE(ui_.Messages().empty());

  const Bytes packed = ReadFile(out);
  ASSERT_GE(packed.size(), 13u);
  EXPECT_LT(packed.size(), image.size());
  // The .lzma header: properties byte (pb * 5 + lp) * 9 + lc = (2 * 5 + 2) * 9 + 0 for -lc0 -lp2 (pb 2).
  EXPECT_EQ(packed[0], 108);
  uint64_t size = 0;
  for (int i = 0; i < 8; ++i) size |= uint64_t{packed[5 + i]} << (8 * i);
  EXPECT_EQ(size, image.size());

  ASSERT_EQ(RunProgram({"/usr/bin/lzma_alone", "d", out, Path("back.bin")}), 0);
  EXPECT_EQ(ReadFile(Path("back.bin")), image);
}

TEST_F(Compress, MissingEncoderShowsTheSystemsText) {
  WriteFile(Path("main.bin"), Pattern(1000));
  EXPECT_FALSE(CompressImageWith(ui_, Path("no-encoder"), Path("main.bin"), Path("main.bin.7z")));
  ExpectOneError("No such file or directory", Icon::Information);
  EXPECT_FALSE(fs::exists(Path("main.bin.7z")));
}

TEST_F(Compress, FailingEncoderNeverLeavesAStaleOutput) {
  struct Encoder {
    const char* what;
    std::string body;
  };
  const Encoder encoders[] = {
      {"exits 1", "exit 1"},
      {"exits 1 after writing half an output", "printf 'half' > \"$3\"; exit 1"},
      {"exits 0 without writing", "exit 0"},
      {"killed", "kill -9 $$"},
  };
  WriteFile(Path("main.bin"), Pattern(1000));
  int n = 0;
  for (const Encoder& e : encoders) {
    SCOPED_TRACE(e.what);
    test::RecordingFrontend ui;
    const std::string out = Path("main.bin.7z");
    WriteFile(out, Pattern(500));  // a stale output of an earlier run
    EXPECT_FALSE(CompressImageWith(ui, Script("encoder" + std::to_string(n++), e.body), Path("main.bin"), out));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_THAT(ui.MessageTexts(), ElementsAre("Compress image failed!"));
    EXPECT_EQ(ui.Messages()[0].icon, Icon::Error);
  }
}

TEST_F(Compress, EncoderGetsItsArgumentsAsTheyStand) {
  // Records its arguments one a line: the paths arrive whole, blanks, quotes and semicolon included.
  const std::string encoder = Script("args", "for a in \"$@\"; do echo \"$a\"; done > \"$3.args\"; : > \"$3\"");
  const std::string in = Path("main.bin.tmp");
  WriteFile(in, Pattern(100));
  ASSERT_TRUE(CompressImageWith(ui_, encoder, in, in + ".7z"));
  const Bytes args = ReadFile(in + ".7z.args");
  EXPECT_EQ(std::string(args.begin(), args.end()), "e\n" + in + "\n" + in + ".7z\n-lc0\n-lp2\n");
}

}  // namespace
}  // namespace torvel
