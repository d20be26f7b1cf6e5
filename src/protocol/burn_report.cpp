#include "protocol/burn_report.h"

#include <algorithm>

#include "protocol/flash_commands.h"

namespace torvel {

namespace {

constexpr int kProgressBody = 6;  // 4 digits of KiB, 2 ignored bytes
constexpr int kErrorBody = 8;     // 1 ignored, 6 characters of address, 1 ignored

int BodyLength(uint8_t flag) {
  switch (flag) {
    case kBurnProgress:
      return kProgressBody;
    case kBurnError:
      return kErrorBody;
    default:
      return 0;
  }
}

bool IsBlank(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t ReadKiB(const uint8_t* digits, int n) {
  int i = 0;
  while (i < n && IsBlank(digits[i])) ++i;
  bool negative = false;
  if (i < n && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  int32_t value = 0;
  // At most a handful of digits arrive, far from overflowing.
  for (; i < n && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i] - '0');
  return negative ? -value : value;
}

int BurnPercent(int32_t burntBytes, int32_t burnBytes) {
  if (burnBytes == 0) return 0;
  // 32-bit signed arithmetic as the receiver's figures have always been taken, with its wrap made explicit.
  const int64_t scaled = static_cast<int32_t>(static_cast<uint32_t>(burntBytes) * 100u);
  const int64_t percent = scaled / burnBytes;
  return percent < 0 || percent > 100 ? 0 : static_cast<int>(percent);
}

int BurnReportStream::Needed() const { return flag_ == 0 ? 1 : BodyLength(flag_) - got_; }

int BurnReportStream::Percent() const { return finished_ ? 100 : BurnPercent(burntBytes_, burnBytes_); }

BurnReportStream::Event BurnReportStream::Feed(uint8_t byte) {
  if (flag_ == 0) {
    if (byte == kBurnFinished) {
      finished_ = true;
      return Event::Finished;
    }
    if (BodyLength(byte) == 0) return Event::Refresh;
    flag_ = byte;
    got_ = 0;
    return Event::None;
  }
  body_[got_++] = byte;
  return got_ < BodyLength(flag_) ? Event::None : Complete();
}

BurnReportStream::Event BurnReportStream::Complete() {
  const uint8_t flag = flag_;
  flag_ = 0;
  if (flag == kBurnError) {
    // Shown through "%s": the text ends at a zero byte.
    const char* text = reinterpret_cast<const char*>(body_ + 1);
    address_.assign(text, std::find(text, text + 6, '\0'));
    return Event::Failed;
  }
  burntBytes_ = static_cast<int32_t>(static_cast<uint32_t>(ReadKiB(body_, 4)) * 1024u);
  return Event::Refresh;
}

}  // namespace torvel
