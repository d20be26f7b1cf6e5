// Two receivers served at once from one process: each connection is a session of its own, and nothing
// mutable is shared between them. Both updates must land byte for byte, each in its own receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/road_files.h"
#include "link/time_source.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace torvel {
namespace {

constexpr uint32_t kBootSlot = 0x10000;  // of the sample image's boot loader
constexpr uint32_t kMainSlot = 0x8000;

// One receiver, its image before and after, and the choice for it.
struct Bench {
  const char* name;
  sim::Marker marker;  // V22: a compressed stream
  bool includeBoot;
  uint8_t oldFill;
  uint8_t newFill;
};

// Both receivers updated at once, each on its own thread, session and front end; shared, when given, prepares
// each whole image once for both. Leaves the folder's entries in entries.
void UpdateTogether(const std::array<Bench, 2>& benches, bool shareOnePreparation, std::vector<std::string>& entries) {
  SetTimeSpeedup(2);
  test::ScratchFolder folder;
  ASSERT_TRUE(folder.Ok());

  std::vector<std::unique_ptr<test::SimLink>> receivers;
  std::vector<std::string> paths;
  for (const Bench& b : benches) {
    sim::Options options;
    options.marker = b.marker;
    options.flash = sim::SampleImage(kMainSlot, b.oldFill);
    receivers.push_back(std::make_unique<test::SimLink>(options));
    ASSERT_TRUE(receivers.back()->Ok()) << receivers.back()->Error();
    paths.push_back(folder / (std::string("image-") + std::to_string(b.newFill) + ".bin"));
    ASSERT_NO_FATAL_FAILURE(test::WriteFile(paths.back(), sim::SampleImage(kMainSlot, b.newFill)));
  }
  auto shared = shareOnePreparation ? std::make_unique<PreparedImages>() : nullptr;

  // Both roads run at once, each on its own thread, session and front end.
  std::array<test::RecordingFrontend, 2> uis;
  std::array<DownloadResult, 2> results;
  std::array<Outcome, 2> connected{Outcome::Failed, Outcome::Failed};
  std::vector<std::thread> workers;
  for (size_t i = 0; i < benches.size(); ++i) {
    workers.emplace_back([&, i] {
      Session& session = receivers[i]->Session();
      connected[i] = ConnectWorker(session, uis[i]).outcome;
      session.link.Close();
      if (connected[i] != Outcome::Done) return;
      DownloadChoice choice;
      choice.updateAll = true;
      choice.includeBoot = benches[i].includeBoot;
      choice.imagePath = paths[i];
      choice.images = shared.get();
      results[i] = DownloadWorker(session, choice, uis[i]);
    });
  }
  for (std::thread& t : workers) t.join();
  SetTimeSpeedup(1);

  for (size_t i = 0; i < benches.size(); ++i) {
    SCOPED_TRACE(benches[i].name);
    sim::Simulator& sim = receivers[i]->Sim();
    ASSERT_EQ(connected[i], Outcome::Done) << sim.Log();
    ASSERT_EQ(results[i].outcome, Outcome::Done) << results[i].status << "\n" << sim.Log();
    std::vector<uint8_t> expected = sim::SampleImage(kMainSlot, benches[i].newFill);
    if (!benches[i].includeBoot) {
      const std::vector<uint8_t> old = sim::SampleImage(kMainSlot, benches[i].oldFill);
      std::copy_n(old.begin(), kBootSlot, expected.begin());
    }
    const std::vector<uint8_t> flash = sim.Flash();
    ASSERT_GE(flash.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), flash.begin())) << "the flash is not the image";
    EXPECT_EQ(sim.Burns(), 1);
    EXPECT_TRUE(uis[i].Messages().empty());
    EXPECT_EQ(uis[i].Percent(Phase::Transfer), 100);
    EXPECT_EQ(uis[i].Percent(Phase::Burn), 100);
  }
  shared.reset();  // the last user of the shared preparation removes its temporaries
  entries = folder.Entries();
  std::sort(entries.begin(), entries.end());
}

TEST(Sessions, TwoReceiversAreUpdatedAtOnceEachWithItsOwnImage) {
  std::vector<std::string> entries;
  UpdateTogether({Bench{"compressed, boot loader kept", sim::Marker::V22, false, 1, 2},
                  Bench{"plain, with boot loader", sim::Marker::V21, true, 3, 4}},
                 false, entries);
  // Each image's temporaries were its own and are gone.
  EXPECT_EQ(entries, (std::vector<std::string>{"image-2.bin", "image-4.bin"}));
}

TEST(Sessions, OneImageIsPreparedOnceForTwoReceivers) {
  std::vector<std::string> entries;
  // The same image, cut and compressed the same way for both: one image-2.bin.tmp and one .tmp.7z, written
  // once and read by both sessions.
  UpdateTogether({Bench{"first", sim::Marker::V22, false, 1, 2}, Bench{"second", sim::Marker::V22, false, 3, 2}}, true,
                 entries);
  EXPECT_EQ(entries, (std::vector<std::string>{"image-2.bin"}));
}

}  // namespace
}  // namespace torvel
