// Reading the flash back over a pseudo-terminal from the virtual receiver, in both wire forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "image/bytes.h"
#include "link/serial_link.h"
#include "link/time_source.h"
#include "protocol/dump.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

using test::RecordingFrontend;

// The virtual receiver and the PC's link on it, under the names these tests use.
struct Bench {
  explicit Bench(sim::Options options) : line(std::move(options)), sim(line.Sim()), link(line.Link()) {
    EXPECT_TRUE(line.Ok()) << line.Error();
  }
  test::SimLink line;
  sim::Simulator& sim;
  CSerialLink& link;
};

sim::Options Receiver(uint32_t flashSize, sim::Marker marker) {
  sim::Options o;
  o.flashSize = flashSize;
  o.flashTypeCode = flashSize == 0x80000 ? 1 : 5;
  o.flash = sim::SampleImage();
  o.marker = marker;
  return o;
}

std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  const auto m = std::mismatch(a.begin(), a.end(), b.begin());
  if (m.first == a.end()) return "none";
  return "at " + std::to_string(m.first - a.begin());
}

std::vector<uint8_t> Image(const DumpImage& image) {
  return std::vector<uint8_t>(image.buffer.begin(), image.buffer.begin() + std::min<size_t>(image.length,
                                                                                           image.buffer.size()));
}

// What the PC answered in each packet cycle, read back from the bytes the receiver got after "dump 0 0\r".
struct Cycles {
  int checkWrong = 0;                       // cycles answered 'A'
  std::vector<std::pair<char, uint32_t>> statuses;  // status byte and packet number
  bool wellFormed = true;
};

Cycles ParseCycles(const std::vector<uint8_t>& received, bool checkWords) {
  Cycles c;
  const std::string command = "dump 0 0\r";
  auto at = std::search(received.begin(), received.end(), command.begin(), command.end());
  if (at == received.end()) return {0, {}, false};
  size_t i = static_cast<size_t>(at - received.begin()) + command.size();
  while (i < received.size()) {
    if (received[i++] != 'H') return {0, {}, false};
    if (checkWords) {
      if (i >= received.size()) return {0, {}, false};
      const uint8_t answer = received[i++];
      if (answer == 'A') {
        ++c.checkWrong;
        continue;
      }
      if (answer != 'G') return {0, {}, false};
    }
    if (i + 9 > received.size()) return {0, {}, false};
    c.statuses.emplace_back(static_cast<char>(received[i]), ReadBe32(&received[i + 1]));
    i += 9;
  }
  return c;
}

// The PC's last status may still be on its way when the dump returns: wait until the receiver has it.
Cycles CyclesSeen(sim::Simulator& sim, bool checkWords) {
  Cycles c = ParseCycles(sim.ReceivedBytes(), checkWords);
  for (int i = 0; i < 500 && !c.wellFormed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c = ParseCycles(sim.ReceivedBytes(), checkWords);
  }
  return c;
}

size_t Count(const Cycles& c, char status, uint32_t number) {
  return static_cast<size_t>(std::count(c.statuses.begin(), c.statuses.end(), std::make_pair(status, number)));
}

// The first 1024-byte place of the sample image that is wholly erased: it travels as a blank packet.
uint32_t FirstErasedPlace(const std::vector<uint8_t>& flash) {
  for (uint32_t n = 0; (n + 1) * 1024 <= flash.size(); ++n) {
    if (std::all_of(flash.begin() + n * 1024, flash.begin() + (n + 1) * 1024, [](uint8_t b) { return b == 0xFF; }))
      return n;
  }
  return 0;
}

class DumpTest : public ::testing::Test {
 protected:
  // The data packets' 10 ms pauses run at 1 ms; echoes still get 25 ms each.
  void SetUp() override { SetTimeSpeedup(10); }
  void TearDown() override { SetTimeSpeedup(1); }
};

enum class Form { Plain, PacketedChecked, PacketedUnchecked };

struct FormCase {
  Form form;
  uint32_t flashSize;
};

class DumpFormsTest : public DumpTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(DumpFormsTest, SavedImageEqualsTheFlashByteForByte) {
  const FormCase c = GetParam();
  const bool checked = c.form == Form::PacketedChecked;
  Bench bench(Receiver(c.flashSize, checked ? sim::Marker::V22 : sim::Marker::None));
  RecordingFrontend ui;
  DumpImage image;
  const bool ok = c.form == Form::Plain ? DumpFlashPlain(bench.link, ui, image)
                                        : DumpFlashPacketed(bench.link, ui, image, checked);
  ASSERT_TRUE(ok) << bench.sim.Log();
  EXPECT_EQ(image.length, c.flashSize);
  EXPECT_TRUE(Image(image) == bench.sim.Flash()) << FirstDifference(Image(image), bench.sim.Flash());
  EXPECT_TRUE(ui.Messages().empty());
  EXPECT_EQ(ui.Percent(Phase::Dump), 100);
  EXPECT_EQ(ui.PercentTextOf(Phase::Dump), "100%");

  if (c.form != Form::Plain) {
    // Every place accepted exactly once, check words answered only when the receiver sends them.
    const Cycles cycles = CyclesSeen(bench.sim, checked);
    ASSERT_TRUE(cycles.wellFormed);
    EXPECT_EQ(cycles.checkWrong, 0);
    EXPECT_EQ(cycles.statuses.size(), c.flashSize / 1024);
    EXPECT_EQ(Count(cycles, 'O', 0), 1u);
    EXPECT_EQ(Count(cycles, 'O', c.flashSize / 1024 - 1), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, DumpFormsTest,
                         ::testing::Values(FormCase{Form::Plain, 0x80000}, FormCase{Form::Plain, 0x200000},
                                           FormCase{Form::PacketedChecked, 0x80000},
                                           FormCase{Form::PacketedChecked, 0x200000},
                                           FormCase{Form::PacketedUnchecked, 0x80000}));

// An image whose length is no multiple of 1024 ends in a short packet, which may travel as a 12-byte blank
// packet although it stands for fewer bytes, or as a data packet shorter than a blank one.
TEST_F(DumpTest, ShortLastPacketsArriveBlankOrAsData) {
  struct Case {
    uint32_t tail;
    bool erased;
  };
  for (const Case c : {Case{3, true}, Case{3, false}, Case{5, true}, Case{10, false}, Case{10, true}}) {
    sim::Options o = Receiver(0x2000 + c.tail, sim::Marker::V22);
    o.flash.assign(c.erased ? 0x2000 : 0x2000 + c.tail, 0x5A);
    Bench bench(o);
    RecordingFrontend ui;
    DumpImage image;
    ASSERT_TRUE(DumpFlashPacketed(bench.link, ui, image, true)) << c.tail << "\n" << bench.sim.Log();
    EXPECT_TRUE(Image(image) == bench.sim.Flash()) << c.tail << " " << FirstDifference(Image(image), bench.sim.Flash());
    const Cycles cycles = CyclesSeen(bench.sim, true);
    EXPECT_EQ(cycles.statuses.size(), 9u) << c.tail;  // no packet refused
  }
}

TEST_F(DumpTest, PlainFormWithAWrongChecksumSaysCrcErrorAndFails) {
  sim::Options o = Receiver(0x80000, sim::Marker::None);
  o.faults.badDumpChecksum = true;
  Bench bench(o);
  RecordingFrontend ui;
  DumpImage image;
  EXPECT_FALSE(DumpFlashPlain(bench.link, ui, image));
  ASSERT_EQ(ui.Messages().size(), 1u);
  const Message m = ui.Messages()[0];
  EXPECT_EQ(m.owner, BoxOwner::Backup);
  EXPECT_EQ(m.text, "Crc error!");
  EXPECT_EQ(m.caption, "Error");
  EXPECT_EQ(m.icon, Icon::Warning);
  EXPECT_NE(ui.Percent(Phase::Dump), 100);
}

// Faults of single packets: the PC refuses (or questions) the packet, the receiver sends it again, and the
// image still arrives whole.
struct PacketFault {
  const char* name;
  void (*apply)(sim::Faults&, uint32_t erasedPlace);
  char firstAnswer;  // the status the faulty packet got: 'E', or 'A' for a wrong check word
};

class DumpPacketFaultTest : public DumpTest, public ::testing::WithParamInterface<PacketFault> {};

TEST_P(DumpPacketFaultTest, PacketIsAskedAgainAndTheImageArrivesWhole) {
  const PacketFault fault = GetParam();
  sim::Options o = Receiver(0x80000, sim::Marker::V22);
  const uint32_t erased = FirstErasedPlace(std::vector<uint8_t>(o.flash.begin(), o.flash.end()));
  ASSERT_GT(erased, 0u);
  fault.apply(o.faults, erased);
  Bench bench(o);
  RecordingFrontend ui;
  DumpImage image;
  ASSERT_TRUE(DumpFlashPacketed(bench.link, ui, image, true)) << bench.sim.Log();
  EXPECT_TRUE(Image(image) == bench.sim.Flash()) << FirstDifference(Image(image), bench.sim.Flash());

  const Cycles cycles = CyclesSeen(bench.sim, true);
  ASSERT_TRUE(cycles.wellFormed);
  if (fault.firstAnswer == 'A') {
    EXPECT_EQ(cycles.checkWrong, 1);
    EXPECT_EQ(cycles.statuses.size(), 0x80000u / 1024);
  } else {
    EXPECT_EQ(cycles.checkWrong, 0);
    const auto refused = std::count_if(cycles.statuses.begin(), cycles.statuses.end(),
                                       [](const std::pair<char, uint32_t>& s) { return s.first == 'E'; });
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(cycles.statuses.size(), 0x80000u / 1024 + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DumpPacketFaultTest,
    ::testing::Values(
        PacketFault{"Corrupted", [](sim::Faults& f, uint32_t) { f.refusePacketOnce = 5; }, 'E'},
        PacketFault{"Oversize", [](sim::Faults& f, uint32_t) { f.oversizePacket = 3; }, 'E'},
        PacketFault{"BadBlankMarker", [](sim::Faults& f, uint32_t erased) { f.badBlankPacket = int(erased); }, 'E'},
        PacketFault{"BadCheckWord", [](sim::Faults& f, uint32_t) { f.badCheckWord = true; }, 'A'}),
    [](const ::testing::TestParamInfo<PacketFault>& info) { return std::string(info.param.name); });

TEST_F(DumpTest, ARepeatedPacketDoesNotStandInForTheLastOne) {
  // Packet 7 comes twice: counting lengths would call the dump complete one packet early, with the last
  // place never received. Each place counts once, so the PC goes on until the last packet has come.
  sim::Options o = Receiver(0x80000, sim::Marker::V22);
  o.flash.assign(0x80000, 0x5A);  // no blank packets: the last place differs from what a zeroed buffer holds
  o.faults.repeatPacket = 7;
  Bench bench(o);
  RecordingFrontend ui;
  DumpImage image;
  ASSERT_TRUE(DumpFlashPacketed(bench.link, ui, image, true)) << bench.sim.Log();
  EXPECT_TRUE(Image(image) == bench.sim.Flash()) << FirstDifference(Image(image), bench.sim.Flash());
  const Cycles cycles = CyclesSeen(bench.sim, true);
  EXPECT_EQ(Count(cycles, 'O', 7), 2u);  // a repeated packet is still answered 'O'
  EXPECT_EQ(Count(cycles, 'O', 0x80000 / 1024 - 1), 1u);
  EXPECT_EQ(cycles.statuses.size(), 0x80000u / 1024 + 1);
}

TEST_F(DumpTest, AnEmptyFlashDumpsAsAnEmptyImage) {
  {
    // The plain form reads only the CRC of nothing, FF FF FF FF, moving the bar at each of the 4 bytes.
    Bench bench(Receiver(0, sim::Marker::None));
    RecordingFrontend ui;
    DumpImage image;
    ASSERT_TRUE(DumpFlashPlain(bench.link, ui, image)) << bench.sim.Log();
    EXPECT_EQ(image.length, 0u);
    EXPECT_EQ(ui.PercentTextsOf(Phase::Dump), (std::vector<std::string>{"0%", "1%", "2%", "3%", "100%"}));
  }
  {
    Bench bench(Receiver(0, sim::Marker::V22));
    RecordingFrontend ui;
    DumpImage image;
    ASSERT_TRUE(DumpFlashPacketed(bench.link, ui, image, true)) << bench.sim.Log();
    EXPECT_EQ(image.length, 0u);
    const Cycles cycles = CyclesSeen(bench.sim, true);
    EXPECT_TRUE(cycles.wellFormed);
    EXPECT_TRUE(cycles.statuses.empty());
  }
}

// Requests a stop on the link from inside the front end once the bar reaches a mark: the same as Cancel
// pressed at that moment, without a race in the test.
class StopAtFrontend : public RecordingFrontend {
 public:
  StopAtFrontend(CSerialLink& link, int mark) : link_(link), mark_(mark) {}
  void OnProgress(const Progress& progress) override {
    RecordingFrontend::OnProgress(progress);
    if (progress.percent >= mark_ && !link_.StopRequested()) {
      link_.RequestStop();
      eventsAtStop_ = Events().size();
    }
  }
  size_t EventsAtStop() const { return eventsAtStop_; }

 private:
  CSerialLink& link_;
  int mark_;
  size_t eventsAtStop_ = 0;
};

TEST_F(DumpTest, AStopEndsEitherFormAtOnceWithNoFurtherUpdate) {
  for (const bool plain : {true, false}) {
    Bench bench(Receiver(0x80000, sim::Marker::V22));
    StopAtFrontend ui(bench.link, 10);
    DumpImage image;
    const bool ok = plain ? DumpFlashPlain(bench.link, ui, image) : DumpFlashPacketed(bench.link, ui, image, true);
    EXPECT_FALSE(ok) << (plain ? "plain" : "packeted");
    ASSERT_GT(ui.EventsAtStop(), 0u);
    // Nothing after the report that was under way.
    EXPECT_EQ(ui.Events().size(), ui.EventsAtStop());
    EXPECT_TRUE(ui.Messages().empty());
    bench.link.ClearStop();
  }
}

}  // namespace
}  // namespace torvel
