#pragma once
// The receiver's reports while it burns, read without any I/O so the burn, the tests and a fuzz target share
// one reading of the stream. Fed one byte at a time; each report ends with its last byte:
//   'B' + 4 decimal digits of KiB burnt + 2 ignored bytes   progress
//   'F'                                                     finished
//   'E' + 1 ignored + 6 characters of address + 1 ignored    failed
//   any other byte                                          ignored; the percentage is shown again
#include <cstdint>
#include <string>

namespace torvel {

constexpr uint8_t kBurnProgress = 'B';
constexpr uint8_t kBurnFinished = 'F';
constexpr uint8_t kBurnError = 'E';

class BurnReportStream {
 public:
  enum class Event {
    None,      // the report is not complete yet
    Refresh,   // show Percent()
    Finished,  // the burn is done
    Failed,    // the receiver reports an error at ErrorAddress()
  };

  explicit BurnReportStream(int32_t burnBytes) : burnBytes_(burnBytes) {}

  // Bytes the current report still lacks; 1 while a flag byte is awaited.
  int Needed() const;
  bool AwaitingFlag() const { return flag_ == 0; }
  // The flag of the report being read; 0 between reports.
  uint8_t Flag() const { return flag_; }

  Event Feed(uint8_t byte);

  int32_t BurntBytes() const { return burntBytes_; }  // KiB of the latest 'B' x 1024; 0 before the first
  int Percent() const;                                // BurnPercent of BurntBytes() (100 once finished)
  const std::string& ErrorAddress() const { return address_; }

 private:
  Event Complete();

  int32_t burnBytes_;
  int32_t burntBytes_ = 0;
  bool finished_ = false;
  uint8_t flag_ = 0;
  uint8_t body_[8] = {};
  int got_ = 0;
  std::string address_;
};

// The text-to-integer reading of the progress digits: leading blanks, an optional sign, digits up to the first
// other byte.
int32_t ReadKiB(const uint8_t* digits, int n);

}  // namespace torvel
