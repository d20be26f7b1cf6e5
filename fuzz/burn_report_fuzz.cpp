// The receiver's reports while it burns, byte by byte as BurnFlash reads them: the stream must never read past
// a report's body, the percentage must stay within 0..100, and a report ends the burn only with 'F' or 'E'.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "protocol/burn_report.h"
#include "protocol/flash_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvel::fuzz::Input in(data, size);
  // The first 4 bytes: what the burn is measured against (any 32-bit value, 0 and negatives included).
  const auto burnBytes = static_cast<int32_t>(in.Be32());
  torvel::BurnReportStream stream(burnBytes);
  while (!in.Empty()) {
    const int needed = stream.Needed();
    FUZZ_CHECK(needed >= 1 && needed <= 8);
    const bool awaitingFlag = stream.AwaitingFlag();
    using Event = torvel::BurnReportStream::Event;
    const Event event = stream.Feed(in.Byte());
    const int percent = stream.Percent();
    FUZZ_CHECK(percent >= 0 && percent <= 100);
    FUZZ_CHECK(percent == torvel::BurnPercent(stream.BurntBytes(), burnBytes) || event == Event::Finished);
    if (event == Event::Finished) {
      FUZZ_CHECK(awaitingFlag && percent == 100);
      break;  // BurnFlash returns at "F"
    }
    if (event == Event::Failed) {
      FUZZ_CHECK(stream.ErrorAddress().size() <= 6);
      break;  // and at "E" with its address
    }
    // A report that is complete leaves the stream waiting for the next flag.
    if (event == Event::Refresh) FUZZ_CHECK(stream.AwaitingFlag());
  }
  return 0;
}
