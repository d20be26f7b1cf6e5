#include "image/fresh_file.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace torvel {

namespace {

constexpr int kNameTries = 100;        // random names tried in a folder before it counts as not taking files
constexpr size_t kLongestStem = 100;   // of the image's file name, in the temporary folder's names

// One case only: some file systems do not tell upper from lower case.
std::string RandomTag(std::mt19937& pick) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  std::string tag;
  for (int i = 0; i < 6; ++i) tag.push_back(kLetters[letter(pick)]);
  return tag;
}

// Names stem + "." + tag + suffix, tried until one is new. NameTaken only when every try met a name in use.
NewFile WriteUnderNewName(const std::string& stem, const std::string& suffix, const uint8_t* data, size_t n,
                          std::string& path) {
  std::mt19937 pick(std::random_device{}());
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    path = stem + "." + RandomTag(pick) + suffix;
    const NewFile result = WriteNewFile(path, data, n);
    if (result != NewFile::NameTaken) return result;
  }
  return NewFile::NameTaken;
}

std::string SystemTemporaryFolder() {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::string() : folder.string();
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, kLongestStem);
}

FreshFile Outcome(NewFile result) {
  switch (result) {
    case NewFile::Written: return FreshFile::Written;
    case NewFile::CannotWrite: return FreshFile::CannotWrite;
    case NewFile::NameTaken:
    case NewFile::CannotCreate: break;
  }
  return FreshFile::CannotCreate;
}

}  // namespace

FreshFile WriteFreshFile(const std::string& near, const std::string& suffix, const uint8_t* data, size_t n,
                         std::string& path) {
  const NewFile beside = WriteUnderNewName(near, suffix, data, n, path);
  if (beside != NewFile::CannotCreate && beside != NewFile::NameTaken) return Outcome(beside);
  const std::string folder = SystemTemporaryFolder();
  if (folder.empty()) return FreshFile::CannotCreate;
  std::string stem = folder;
  if (stem.back() != '/' && stem.back() != '\\') stem += '/';
  stem += FileNameOf(near);
  return Outcome(WriteUnderNewName(stem, suffix, data, n, path));
}

}  // namespace torvel
