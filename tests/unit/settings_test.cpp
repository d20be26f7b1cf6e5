/*
 * Unit tests for the settings reader: ParseSettings turns a file's bytes into a TransferSettings,
 * ReadSettingsFile loads a file from a path and applies the same rules, and SettingsFailureText
 * turns a refused read into the text shown to the user. A table of rows drives the parser test,
 * with each row giving a file's text, whether it is accepted, and the fields and masked ids
 * expected afterwards. The fixture tests write real files into a fresh temporary folder to check
 * size limits, non-files, permissions and the exact refusal texts. The fields are checked even
 * after a failure, so the tests also pin down how far parsing got before it stopped.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/settings.h"

namespace torvel {
namespace {

using namespace std::string_literals;

// Copies each char as one byte and stops only at the string's end, so the embedded zero bytes of
// the "bytes are bytes" row reach the parser.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// One parser row: `what` names it in failure output, `file` is the input, and the remaining fields
// hold the values expected in TransferSettings once ParseSettings returns.
struct SettingsCase {
  const char* what;
  std::string file;
  bool ok;
  // Kept as a plain int so that refused values such as 3 can be compared after the enum field is
  // cast.
  int32_t transferFormat;
  int32_t includeBoot;
  int32_t zip;
  std::vector<uint32_t> masked;  // the ids taken, in order, also after a failure
};

// A valid format line and include-boot line with CRLF ends; most rows append only a list line to
// it.
const std::string kHead = "[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:0\r\n";

// Worked example from the reverse-order row: after "E3000010," the next token runs across the line
// end up to the comma after "[Zip]:1". It has no hex digits, so it masks id 0, giving {0xE3000010,
// 0}. Hex past 32 bits saturates to 0xFFFFFFFF, and a leading minus negates modulo 2^32, so -0X10
// becomes 0xFFFFFFF0.
const SettingsCase kCases[] = {
    {"three lines, no zip", kHead + "[Chunk_Masked]:E3000010,04FB0100,", true, 2, 0, 0, {0xE3000010, 0x04FB0100}},
    // The masks keep the boot loader safe: a lost comma must not unmask it.
    {"last id without its comma counts", kHead + "[Chunk_Masked]:E3000010,04FB0100", true, 2, 0, 0,
     {0xE3000010, 0x04FB0100}},
    {"only id, no comma", kHead + "[Chunk_Masked]:E3000010", true, 2, 0, 0, {0xE3000010}},
    {"only id, no comma, blanks and a line end around it", kHead + "[Chunk_Masked]: \tE3000010 \r\n", true, 2, 0,
     0, {0xE3000010}},
    {"id without its comma, then other keys", "[Chunk_Masked]:E3000010\r\n" + kHead, true, 2, 0, 0, {0xE3000010}},
    {"text after the last comma that is no id is ignored", kHead + "[Chunk_Masked]:E3000010,\r\nfoo bar\r\n", true,
     2, 0, 0, {0xE3000010}},
    {"a sixteenth id without its comma refuses the file",
     kHead + "[Chunk_Masked]:1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10", false, 2, 0, 0,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"two commas in a row", kHead + "[Chunk_Masked]:E3000010,,04FB0100,", false, 2, 0, 0, {0xE3000010}},
    {"empty list on its own line", kHead + "[Chunk_Masked]:\r\n", true, 2, 0, 0, {}},
    {"list key ends the file", kHead + "[Chunk_Masked]:", true, 2, 0, 0, {}},
    {"blank, prefix and small letters", kHead + "[Chunk_Masked]: 0x4fb0100,", true, 2, 0, 0, {0x04FB0100}},
    {"format 3 refused", "[TRANSFER_FORMAT2]:3\n[Include_Boot]:0\n[Chunk_Masked]:", false, 3, 0, 0, {}},
    {"format after a blank", "[TRANSFER_FORMAT2]: 2\n[Include_Boot]:0\n[Chunk_Masked]:", true, 2, 0, 0, {}},
    {"format 1, zip 1", "[TRANSFER_FORMAT2]:1\n[Include_Boot]:1\n[Zip]:1\n[Chunk_Masked]:", true, 1, 1, 1, {}},
    {"zip 2 is no zip", kHead + "[Zip]:2\n[Chunk_Masked]:", true, 2, 0, 0, {}},
    {"keys in reverse order; a later comma makes a token",
     "[Chunk_Masked]:E3000010,\n[Zip]:1,\n[Include_Boot]:7\n[TRANSFER_FORMAT2]:1\n", true, 1, 7, 1,
     {0xE3000010, 0}},
    {"include-boot key in small letters is not the key",
     "[TRANSFER_FORMAT2]:2\n[include_boot]:0\n[Chunk_Masked]:", false, 2, 0, 0, {}},
    {"format key missing", "[Include_Boot]:0\n[Chunk_Masked]:", false, 1, 0, 0, {}},
    {"list key missing", kHead, false, 2, 0, 0, {}},
    {"include-boot key ends the file", "[TRANSFER_FORMAT2]:2\n[Chunk_Masked]:\n[Include_Boot]:", false, 2, 0, 0,
     {}},
    {"zip key ends the file", kHead + "[Chunk_Masked]:\n[Zip]:", true, 2, 0, 0, {}},
    {"the first occurrence counts", "[TRANSFER_FORMAT2]:1\n[TRANSFER_FORMAT2]:7\n[Include_Boot]:-4x\n"
                                    "[Include_Boot]:5\n[Chunk_Masked]:",
     true, 1, -4, 0, {}},
    {"decimal without digits is 0", "[TRANSFER_FORMAT2]:2\n[Include_Boot]:+\n[Chunk_Masked]:", true, 2, 0, 0, {}},
    {"decimal saturates", "[TRANSFER_FORMAT2]:2\n[Include_Boot]:99999999999\n[Chunk_Masked]:", true, 2,
     2147483647, 0, {}},
    {"negative decimal saturates", "[TRANSFER_FORMAT2]:2\n[Include_Boot]:-99999999999\n[Chunk_Masked]:", true, 2,
     -2147483647 - 1, 0, {}},
    {"comma right after the colon is part of the first token", kHead + "[Chunk_Masked]:,12,", true, 2, 0, 0,
     {0}},
    {"token without hex digits masks id 0", kHead + "[Chunk_Masked]:zz,", true, 2, 0, 0, {0}},
    {"minus negates modulo 2^32, 0X prefix", kHead + "[Chunk_Masked]:-1,-0X10,", true, 2, 0, 0,
     {0xFFFFFFFF, 0xFFFFFFF0}},
    {"hex beyond 32 bits saturates", kHead + "[Chunk_Masked]:123456789,-123456789,", true, 2, 0, 0,
     {0xFFFFFFFF, 0xFFFFFFFF}},
    {"a 0x without digits is the number 0", kHead + "[Chunk_Masked]:0xg,", true, 2, 0, 0, {0}},
    {"one id a line with indentation (tokens longer than 11 bytes)",
     kHead + "[Chunk_Masked]:\r\n        E3000010,\r\n        04FB0100,\r\n            \t  0x0000000003FC0100,\r\n",
     true, 2, 0, 0, {0xE3000010, 0x04FB0100, 0x03FC0100}},
    {"fifteen ids fit", kHead + "[Chunk_Masked]:1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,", true, 2, 0, 0,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"a sixteenth id refuses the file", kHead + "[Chunk_Masked]:1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,10,", false, 2, 0,
     0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"bytes are bytes: a zero byte does not end the file",
     "[TRANSFER_FORMAT2]:2\0[Include_Boot]:1\0[Chunk_Masked]:5,"s, true, 2, 1, 0, {5}},
};

class SettingsFileCase : public ::testing::TestWithParam<SettingsCase> {};

// Each row runs with a TransferSettings that is built fresh and then given a stale zip, so that a
// parser which leaves zip untouched is caught.
TEST_P(SettingsFileCase, ParsesByTheRules) {
  const SettingsCase& c = GetParam();
  SCOPED_TRACE(c.what);
  TransferSettings s;
  s.zip = true;  // a stale value: reading always starts zip afresh
  EXPECT_EQ(ParseSettings(Bytes(c.file), s).Ok(), c.ok);
  // Checked even on refusal: the "format 3 refused" row expects 3 to be stored, and the "format
  // key missing" row expects 1.
  EXPECT_EQ(static_cast<int32_t>(s.transferFormat), c.transferFormat);
  if (c.transferFormat == 1 || c.transferFormat == 2) {  // the later fields are only reached then
    EXPECT_EQ(s.includeBoot, c.includeBoot);
    EXPECT_EQ(s.zip, c.zip != 0);
  }
  // An assertion, not an expectation, so that a count mismatch stops the test before the loop
  // indexes maskedIds with the expected size.
  ASSERT_EQ(s.maskedCount, static_cast<int32_t>(c.masked.size()));
  for (size_t i = 0; i < c.masked.size(); ++i) {
    EXPECT_EQ(s.maskedIds[i], c.masked[i]) << "id " << i;
    // Each stored id must also be found through IsMasked, not just be present in the array.
    EXPECT_TRUE(s.IsMasked(c.masked[i]));
  }
}

// Rows are named by index because the `what` texts contain spaces and punctuation, which gtest
// does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Files, SettingsFileCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

// IsMasked looks only at the first maskedCount entries. Here two ids are stored but the count is
// 1, so only the first is masked, and a count of 0 masks nothing.
TEST(Settings, OnlyTheCountedIdsAreMasked) {
  TransferSettings s;
  s.maskedIds[0] = 0xE3000010;
  s.maskedIds[1] = 0x04FB0100;
  s.maskedCount = 1;
  EXPECT_TRUE(s.IsMasked(0xE3000010));
  EXPECT_FALSE(s.IsMasked(0x04FB0100));
  EXPECT_FALSE(s.IsMasked(0));  // the zero-filled rest of the array is not a list of masks
  s.maskedCount = 0;
  EXPECT_FALSE(s.IsMasked(0xE3000010));
}

// Each test gets its own folder, made by mkdtemp in SetUp and removed with everything in it in
// TearDown.
class SettingsFolder : public ::testing::Test {
 protected:
  // mkdtemp rewrites the XXXXXX of dir_ in place, so dir_ must be a writable array rather than a
  // string literal.
  void SetUp() override { ASSERT_NE(mkdtemp(dir_), nullptr); }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return std::string(dir_) + "/" + name; }
  // Binary mode keeps "\r\n" and zero bytes exactly as given. The stream is a temporary, so it is
  // flushed and closed before the path is returned.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
    return Path(name);
  }

 private:
  // 32 bytes hold the 27-character template and its terminating zero.
  char dir_[32] = "/tmp/torvel-settings-XXXXXX";
};

TEST_F(SettingsFolder, ReadsTheFileAtThePathGiven) {
  const std::string path = Write("setting.txt", kHead + "[Zip]:1\r\n[Chunk_Masked]:E3000010,\r\n");
  TransferSettings s;
  EXPECT_TRUE(ReadSettingsFile(path, s).Ok());
  EXPECT_EQ(s.transferFormat, TransferFormat::Packeted);
  EXPECT_TRUE(s.zip);
  EXPECT_TRUE(s.IsMasked(0xE3000010));
}

// Every refusal says, under "Fail to Read setting.txt", which file was tried and why, with the line where the
// file has one. A row: what stands at the path, and the second line after "PATH" or "PATH, line N".
TEST_F(SettingsFolder, ARefusalNamesTheFileAndWhy) {
  const std::string masked = "[Chunk_Masked]:\n";
  const struct {
    const char* what;
    std::string content;  // the file's bytes; "<none>": no file, "<folder>": a folder
    std::string why;
  } cases[] = {
      {"no file", "<none>", ": not found"},
      {"a folder", "<folder>", ": not a file of bytes (a folder, a FIFO or a device)"},
      {"empty", "", ": empty"},
      {"one byte over 64 KiB", kHead + masked + std::string(64 * 1024, '#'),
       ": longer than 64 KiB, which no settings file is"},
      {"format key missing", "[Include_Boot]:0\n" + masked, ": the key \"[TRANSFER_FORMAT2]:\" is missing"},
      {"include-boot key in small letters", "[TRANSFER_FORMAT2]:2\n[include_boot]:0\n" + masked,
       ": the key \"[Include_Boot]:\" is missing"},
      {"list key missing", kHead, ": the key \"[Chunk_Masked]:\" is missing"},
      {"include-boot key ends the file", "[TRANSFER_FORMAT2]:2\n" + masked + "[Include_Boot]:",
       ", line 3: \"[Include_Boot]:\" has no value: the file ends after it"},
      {"format 3", "# receiver X\n[TRANSFER_FORMAT2]: 3 \r\n[Include_Boot]:0\n" + masked,
       ", line 2: \"[TRANSFER_FORMAT2]:\" must be 1 or 2, not \"3\""},
      {"format in words", "[TRANSFER_FORMAT2]:two\n[Include_Boot]:0\n" + masked,
       ", line 1: \"[TRANSFER_FORMAT2]:\" must be 1 or 2, not \"two\""},
      {"format empty, binary after it", "[TRANSFER_FORMAT2]:\x01\x02\n[Include_Boot]:0\n" + masked,
       ", line 1: \"[TRANSFER_FORMAT2]:\" must be 1 or 2, not \"??\""},
      {"two commas in a row", kHead + "[Chunk_Masked]:\n E3000010,,04FB0100,\n",
       ", line 4: two commas in a row in the \"[Chunk_Masked]:\" list"},
      {"a sixteenth id", kHead + "[Chunk_Masked]:1,2,3,4,5,6,7,8,9,a,b,c,d,e,f,\n10,",
       ", line 4: more than 15 ids in the \"[Chunk_Masked]:\" list"},
  };
  // All rows share one path, so whatever the previous row left there, a file or a folder, is
  // removed first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path("setting.txt");
    std::filesystem::remove_all(path);
    if (c.content == "<folder>") std::filesystem::create_directory(path);
    else if (c.content != "<none>") Write("setting.txt", c.content);
    TransferSettings s;
    const SettingsResult read = ReadSettingsFile(path, s);
    EXPECT_FALSE(read.Ok());
    // The expected text is the fixed first line, then the path and the row's reason, which for
    // parse errors carries ", line N".
    EXPECT_EQ(SettingsFailureText(path, read), "Fail to Read setting.txt\n" + path + c.why);
  }
}

// A file of exactly 64 * 1024 bytes is still accepted, while the refusal test shows that anything
// larger is rejected.
TEST_F(SettingsFolder, SixtyFourKiBAreTheMost) {
  const std::string head = kHead + "[Chunk_Masked]:5,\n";
  // The spaces pad the head to exactly 65536 bytes; the parser ignores text after the last comma.
  const std::string path = Write("setting.txt", head + std::string(64 * 1024 - head.size(), ' '));
  TransferSettings s;
  EXPECT_TRUE(ReadSettingsFile(path, s).Ok());
  EXPECT_TRUE(s.IsMasked(5));
  // Never read whole, however long: a device that never ends is refused before a byte of it is read.
  for (const std::string endless : {"/dev/zero", "/dev/urandom"}) {
    // Each device must be refused as NotAFile, which the comment above requires to happen before
    // any of its bytes are read.
    const SettingsResult read = ReadSettingsFile(endless, s);
    EXPECT_EQ(read.problem, SettingsProblem::NotAFile) << endless;
  }
}

TEST_F(SettingsFolder, AFileTheSystemRefusesGetsItsText) {
  // Permission bits do not stop a root user, so the refusal could not happen there.
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = Write("setting.txt", kHead + "[Chunk_Masked]:\n");
  // Mode 0 removes every permission bit, so opening the file for reading fails with the system's
  // own error text.
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  TransferSettings s;
  EXPECT_EQ(SettingsFailureText(path, ReadSettingsFile(path, s)),
            "Fail to Read setting.txt\n" + path + ": cannot be read: Permission denied");
}

// A relative path is shown from the root, so that the folder it was looked for in is plain.
TEST(Settings, ARelativePathIsShownWhole) {
  // Only `problem` is set, which is enough for SettingsFailureText to pick the "not found" reason,
  // and the relative name comes back joined to the current directory.
  SettingsResult missing;
  missing.problem = SettingsProblem::NotFound;
  EXPECT_EQ(SettingsFailureText("setting.txt", missing),
            "Fail to Read setting.txt\n" + (std::filesystem::current_path() / "setting.txt").string() + ": not found");
}

}  // namespace
}  // namespace torvel
