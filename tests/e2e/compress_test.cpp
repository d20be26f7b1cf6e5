// Cutting the boot-loader slot and compressing with the real encoder the build links beside the programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/compress.h"
#include "image/whole_image.h"
#include "support/recording_frontend.h"
#include "workflow/image_texts.h"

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
  ASSERT_TRUE(ImageReady(ui_, ReadWholeFile(Path("a.bin"), data)));
  EXPECT_EQ(data, Pattern(1234));
  for (const std::string& path : {Path("missing.bin"), dir_.string()}) {
    test::RecordingFrontend ui;
    EXPECT_FALSE(ImageReady(ui, ReadWholeFile(path, data))) << path;
    EXPECT_THAT(ui.MessageTexts(), ElementsAre("Can not open file!"));
  }
}

TEST_F(Compress, StripAnImageOfExactlyTheBootSlot) {
  WriteFile(Path("main.bin"), Pattern(0x10000));
  PreparedImage image;
  ASSERT_TRUE(ImageReady(ui_, PrepareWholeImage(Path("main.bin"), true, 0x10000, false, image)));
  ASSERT_EQ(image.temporaries.size(), 1u);
  const std::string tmp = image.temporaries[0];
  EXPECT_THAT(tmp, ::testing::MatchesRegex(".*/main\\.bin\\.[a-z0-9]{6}\\.tmp"));
  EXPECT_TRUE(fs::exists(tmp));
  EXPECT_EQ(fs::file_size(tmp), 0u);
  EXPECT_TRUE(image.data.empty());
  EXPECT_TRUE(ui_.Messages().empty());
}

// The temporaries get names of their own: files the user keeps under the names an update once used, a
// symbolic link among them, are never opened, written or removed.
TEST_F(Compress, UserFilesUnderTheOldTemporaryNamesAreNeverTouched) {
  const Bytes image = Pattern(0x10000 + 30000);
  WriteFile(Path("main.bin"), image);
  WriteFile(Path("main.bin.tmp"), Bytes(0x20000, 0xEE));
  WriteFile(Path("main.bin.7z"), Bytes(100, 0x7A));
  WriteFile(Path("victim.bin"), Bytes(50, 0x11));
  fs::create_symlink(Path("victim.bin"), Path("main.bin.tmp.7z"));
  for (bool cut : {true, false}) {
    SCOPED_TRACE(cut ? "boot slot cut" : "whole");
    PreparedImage prepared;
    ASSERT_TRUE(ImageReady(ui_, PrepareWholeImage(Path("main.bin"), cut, 0x10000, true, prepared)));
    EXPECT_EQ(prepared.plain, cut ? Bytes(image.begin() + 0x10000, image.end()) : image);
    ASSERT_EQ(prepared.temporaries.size(), cut ? 2u : 1u);
    for (const std::string& path : prepared.temporaries) {
      EXPECT_EQ(path.rfind(Path("main.bin."), 0), 0u) << path;
      EXPECT_FALSE(fs::is_symlink(path)) << path;
    }
    EXPECT_EQ(ReadFile(prepared.temporaries.back()), prepared.data);
    RemoveTemporaries(prepared);
    for (const std::string& path : prepared.temporaries) EXPECT_FALSE(fs::exists(path)) << path;
  }
  EXPECT_EQ(ReadFile(Path("main.bin.tmp")), Bytes(0x20000, 0xEE));
  EXPECT_EQ(ReadFile(Path("main.bin.7z")), Bytes(100, 0x7A));
  EXPECT_TRUE(fs::is_symlink(Path("main.bin.tmp.7z")));
  EXPECT_EQ(ReadFile(Path("victim.bin")), Bytes(50, 0x11));
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(Compress, StripRefusals) {
  WriteFile(Path("short.bin"), Pattern(0x8000));
  PreparedImage image;
  EXPECT_FALSE(ImageReady(ui_, PrepareWholeImage(Path("short.bin"), true, 0x10000, false, image)));
  ExpectOneError("Can not read file, not enough memory!", Icon::None);
  EXPECT_TRUE(image.temporaries.empty());

  test::RecordingFrontend missing;
  EXPECT_FALSE(ImageReady(missing, PrepareWholeImage(Path("missing.bin"), true, 0x10000, false, image)));
  EXPECT_THAT(missing.MessageTexts(), ElementsAre("Can not open file!"));
  EXPECT_EQ(missing.Messages()[0].icon, Icon::Error);
}

// Runs check in a child process, as an ordinary user when the tests run as root (root writes into any folder,
// whatever its mode says); the child's exit status is check's result. setup runs in the child first.
bool InChild(const std::function<bool()>& check) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An image on read-only media: the cut copy goes to the system's temporary folder instead.
TEST_F(Compress, ReadOnlyImageFolderUsesTheSystemTemporaryFolder) {
  const Bytes image = Pattern(0x10000 + 5000);
  WriteFile(Path("main.bin"), image);
  const fs::path temporaryFolder = dir_ / "system-temp";
  fs::create_directory(temporaryFolder);
  fs::permissions(temporaryFolder, fs::perms::all);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  setenv("TMPDIR", temporaryFolder.c_str(), 1);
  const bool ok = InChild([&] {
    test::RecordingFrontend ui;
    PreparedImage prepared;
    if (!ImageReady(ui, PrepareWholeImage(Path("main.bin"), true, 0x10000, false, prepared))) return false;
    return prepared.temporaries.size() == 1 &&
           prepared.temporaries[0].rfind((temporaryFolder / "main.bin.").string(), 0) == 0 &&
           ReadFile(prepared.temporaries[0]) == Bytes(image.begin() + 0x10000, image.end());
  });
  unsetenv("TMPDIR");
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_TRUE(ok);
}

// A copy cut short by a full disk is never reported as done, nor left behind.
TEST_F(Compress, TemporaryThatCannotBeWrittenWholeIsAFailure) {
  WriteFile(Path("main.bin"), Pattern(0x10000 + 50000));
  const bool ok = InChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the process
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    test::RecordingFrontend ui;
    PreparedImage prepared;
    return !ImageReady(ui, PrepareWholeImage(Path("main.bin"), true, 0x10000, false, prepared)) &&
           ui.MessageTexts() == std::vector<std::string>{"Write temporary file error!"} &&
           prepared.temporaries.empty();
  });
  EXPECT_TRUE(ok);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "main.bin") << "left behind: " << entry.path();
  }
}

TEST_F(Compress, RealEncoderWritesWhatDecodesBack) {
  const Bytes image = Pattern(200000);
  const std::string in = Path("main.bin.tmp");
  const std::string out = in + ".7z";
  WriteFile(in, image);
  WriteFile(out, Bytes{});  // made empty for this run, as PrepareWholeImage makes it
  ASSERT_TRUE(ImageReady(ui_, CompressImage(in, out)));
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
  EXPECT_FALSE(ImageReady(ui_, CompressImageWith(Path("no-encoder"), Path("main.bin"), Path("main.bin.7z"))));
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
    WriteFile(out, Bytes{});  // made empty for this run, as PrepareWholeImage makes it
    const std::string encoder = Script("encoder" + std::to_string(n++), e.body);
    EXPECT_FALSE(ImageReady(ui, CompressImageWith(encoder, Path("main.bin"), out)));
    EXPECT_FALSE(fs::exists(out));
    EXPECT_THAT(ui.MessageTexts(), ElementsAre("Compress image failed!"));
    EXPECT_EQ(ui.Messages()[0].icon, Icon::Error);
  }
}

TEST_F(Compress, EncoderGetsItsArgumentsAsTheyStand) {
  // Records its arguments one a line: the paths arrive whole, blanks, quotes and semicolon included.
  const std::string encoder = Script("args", "for a in \"$@\"; do echo \"$a\"; done > \"$3.args\"; echo packed > \"$3\"");
  const std::string in = Path("main.bin.tmp");
  WriteFile(in, Pattern(100));
  ASSERT_TRUE(ImageReady(ui_, CompressImageWith(encoder, in, in + ".7z")));
  const Bytes args = ReadFile(in + ".7z.args");
  EXPECT_EQ(std::string(args.begin(), args.end()), "e\n" + in + "\n" + in + ".7z\n-lc0\n-lp2\n");
}

}  // namespace
}  // namespace torvel
