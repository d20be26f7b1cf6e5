// "setting.txt" as any file might hold it: ParseSettings must never read past the bytes or the 15 masked ids,
// and what it accepts must be a usable set of settings.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "image/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  torvel::TransferSettings settings;
  const bool ok = torvel::ParseSettings(bytes, settings).Ok();

  FUZZ_CHECK(settings.maskedCount >= 0 && settings.maskedCount <= torvel::kMaxMaskedIds);
  if (ok) {
    FUZZ_CHECK(settings.transferFormat == torvel::TransferFormat::Plain ||
               settings.transferFormat == torvel::TransferFormat::Packeted);
  }
  // Every id taken is one the page will hide.
  for (int i = 0; i < settings.maskedCount; ++i) FUZZ_CHECK(settings.IsMasked(settings.maskedIds[static_cast<size_t>(i)]));

  // The same bytes read twice give the same settings: nothing depends on what the structure held before.
  torvel::TransferSettings again;
  again.maskedCount = 7;
  again.zip = true;
  FUZZ_CHECK(torvel::ParseSettings(bytes, again).Ok() == ok);
  if (ok) {
    FUZZ_CHECK(again.transferFormat == settings.transferFormat && again.includeBoot == settings.includeBoot &&
               again.zip == settings.zip && again.maskedCount == settings.maskedCount &&
               again.maskedIds == settings.maskedIds);
  }
  return 0;
}
