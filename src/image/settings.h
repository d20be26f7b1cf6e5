#pragma once
// The transfer settings and their file, "setting.txt".
//
// The file is read as bytes: no lines, sections or comments. Four keys, each found by a plain byte search from
// the file's first byte (first occurrence counts, case-sensitive):
//   "[TRANSFER_FORMAT2]:"  decimal, 1 or 2            required
//   "[Include_Boot]:"      decimal                    required
//   "[Zip]:"               decimal, only 1 matters    optional
//   "[Chunk_Masked]:"      hexadecimal ids, each followed by a comma; the list runs to the end of the file
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace torvel {

constexpr int kMaxMaskedIds = 15;

// How "transfer" and "dump" travel: the settings file's 1 or 2; a receiver with a protocol marker asks for 2.
enum class TransferFormat : int32_t { Plain = 1, Packeted = 2 };

struct TransferSettings {
  TransferFormat transferFormat = TransferFormat::Plain;
  int32_t includeBoot = 0;     // the file's number as it stands; 0 hides page 2's include-boot-loader box
  bool zip = false;            // compress whole images; replaced at every connect by the receiver's reply
  std::array<uint32_t, kMaxMaskedIds> maskedIds{};  // chunks never listed, so never chosen
  int32_t maskedCount = 0;

  bool IsMasked(uint32_t id) const;
};

// A settings file is a few short lines; anything longer is not one, and is refused unread.
constexpr size_t kMostSettingsBytes = 64 * 1024;

// What reading the settings file found: the file taken, or why it was refused.
enum class SettingsProblem {
  None,
  NotFound,     // nothing at the path
  NotAFile,     // a folder, a FIFO or a device
  Unreadable,   // the system refused to open or read it (its text in `systemText`)
  TooLong,      // more than kMostSettingsBytes
  Empty,        // not a byte in it
  KeyMissing,   // a required key is nowhere in the file
  NoValue,      // a required key ends the file, with nothing after its colon
  ValueBad,     // "[TRANSFER_FORMAT2]:" is neither 1 nor 2
  DoubleComma,  // two commas in a row in the masked list
  TooManyIds,   // more ids in the masked list than there is room for
};

struct SettingsResult {
  SettingsProblem problem = SettingsProblem::None;
  std::string key;         // the key the problem is with
  size_t line = 0;         // 1-based line of the problem, counting '\n', where it has one
  std::string value;       // ValueBad: the text after the key, up to its line's end
  std::string systemText;  // Unreadable: the system's reason

  bool Ok() const { return problem == SettingsProblem::None; }
};

// Reads the settings file at path into settings. On a failure, fields set before it keep their new values.
SettingsResult ReadSettingsFile(const std::string& path, TransferSettings& settings);

// The same rules over bytes already in memory.
SettingsResult ParseSettings(const std::vector<uint8_t>& bytes, TransferSettings& settings);

// What every front end shows when the file was refused: "Fail to Read setting.txt", and on a line of its own
// the file tried (made absolute, so that the folder it was looked for in shows) and why.
std::string SettingsFailureText(const std::string& path, const SettingsResult& result);

}  // namespace torvel
