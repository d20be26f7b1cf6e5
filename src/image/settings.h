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

// Reads the settings file at path into settings. False when the file cannot be read or breaks a rule;
// fields set before the failure keep their new values.
bool ReadSettingsFile(const std::string& path, TransferSettings& settings);

// The same rules over bytes already in memory.
bool ParseSettings(const std::vector<uint8_t>& bytes, TransferSettings& settings);

}  // namespace torvel
