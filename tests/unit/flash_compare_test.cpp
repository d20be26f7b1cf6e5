// Comparing bytes meant for the flash with a dump of it: where the first difference is, including runs that
// reach past the end of what was read, and which chunk is named for it.
#include <gtest/gtest.h>

#include "image/flash_compare.h"

namespace torvel {
namespace {

struct DifferenceCase {
  const char* name;
  uint32_t address;
  std::vector<uint8_t> run;
  std::optional<uint32_t> expected;
};

class FirstDifferenceTable : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P(FirstDifferenceTable, FindsTheFirstByteTheFlashDoesNotHold) {
  const std::vector<uint8_t> flash = {0, 1, 2, 3, 4, 5, 6, 7};
  const DifferenceCase& c = GetParam();
  EXPECT_EQ(FirstDifference(flash, FlashRun{c.address, c.run}), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstDifferenceTable,
    ::testing::Values(DifferenceCase{"Same", 2, {2, 3, 4}, std::nullopt},
                      DifferenceCase{"Empty", 8, {}, std::nullopt},
                      DifferenceCase{"Differs", 1, {1, 2, 9, 4}, 3u},
                      DifferenceCase{"UpToTheEnd", 6, {6, 7}, std::nullopt},
                      DifferenceCase{"PastTheEnd", 6, {6, 7, 8}, 8u},
                      DifferenceCase{"WhollyPastTheEnd", 100, {1}, 100u}),
    [](const ::testing::TestParamInfo<DifferenceCase>& info) { return std::string(info.param.name); });

TEST(FindDifference, NamesTheChunkThatHoldsTheEarliestDifference) {
  const std::vector<uint8_t> flash(64, 0xFF);
  FlashExpectation expected;
  expected.runs = {FlashRun{40, {0xFF, 0x00}}, FlashRun{10, {0xFF, 0xFF, 0x00}}};
  expected.places = {ChunkPlace{"BOOT", 0, 8}, ChunkPlace{"MAIN", 8, 32}, ChunkPlace{"DB", 40, 24}};
  const std::optional<FlashDifference> difference = FindDifference(flash, expected);
  ASSERT_TRUE(difference);
  EXPECT_EQ(difference->address, 12u);
  EXPECT_EQ(difference->chunk, "MAIN");
  EXPECT_EQ(FlashAddressText(difference->address), "0x0000000C");

  expected.runs = {FlashRun{40, {0xFF, 0xFF}}};
  EXPECT_FALSE(FindDifference(flash, expected));
}

}  // namespace
}  // namespace torvel
