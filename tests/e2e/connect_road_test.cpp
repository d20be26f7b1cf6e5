// The connect road over the real serial link against the virtual receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/time_source.h"
#include "protocol/version_query.h"
#include "sim/image_builder.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace torvel {
namespace {

// Each failed probe try appends one dot to this status line, so its text also counts the tries.
constexpr char kTesting[] = "Test serial port ";

// One receiver marker with what the connect must adopt from it; name labels the test instance.
struct ConnectCase {
  const char* name;
  sim::Marker marker;
  TransferFormat transferFormat;  // after the connect
  bool zip;
  std::string title;
};

// Pauses and time-outs run faster; echo waits keep enough room for a loaded machine on the good paths.
template <unsigned kFactor>
class SpedUp : public ::testing::Test {
 protected:
  // The speedup is global, so TearDown sets it back to 1 and later tests run at normal speed.
  void SetUp() override { SetTimeSpeedup(kFactor); }
  void TearDown() override { SetTimeSpeedup(1); }
};

// Factor 2 keeps enough echo time for the good paths, while the failing probe's 20 tries need
// factor 1000 to end quickly.
class ConnectRoad : public SpedUp<2>, public ::testing::WithParamInterface<ConnectCase> {};
using ProbeFails = SpedUp<1000>;

TEST_P(ConnectRoad, FillsTheReceiverAndAdoptsItsProtocol) {
  sim::Options options;
  options.flash = sim::SampleImage();
  options.marker = GetParam().marker;
  test::SimLink s(options);
  ASSERT_TRUE(s.Ok()) << s.Error();

  Session& session = s.Session();
  session.transfer.zip = true;  // the receiver's reply decides
  // What an earlier connect left: must not survive into this one.
  session.receiver.chunks.resize(5);
  test::RecordingFrontend ui;

  // The link is already open from SimLink, and the sample image and marker are what the receiver
  // answers with.
  const ConnectResult result = ConnectWorker(session, ui);
  ASSERT_EQ(result.outcome, Outcome::Done) << s.Sim().Log();

  // No dots after the test line: the first probe try succeeded.
  EXPECT_EQ(ui.Statuses(), (std::vector<std::string>{"", kTesting, "Get Flash Chunk Information"}));
  EXPECT_TRUE(ui.Messages().empty());
  ASSERT_TRUE(result.versionKnown);
  EXPECT_EQ(InfoTitle(result.version), GetParam().title);
  EXPECT_EQ(session.transfer.transferFormat, GetParam().transferFormat);
  // zip was set true before the connect, so this checks that the connect overwrote it: only V22
  // leaves it true.
  EXPECT_EQ(session.transfer.zip, GetParam().zip);

  const auto sample = sim::SampleChunks();
  ASSERT_EQ(session.receiver.chunks.size(), sample.size());
  for (size_t i = 0; i < sample.size(); ++i) {
    EXPECT_EQ(session.receiver.chunks[i].id, sample[i].id) << i;
    EXPECT_EQ(TextOf(session.receiver.chunks[i].name), sample[i].name) << i;
  }
  EXPECT_EQ(TextOf(session.firstChunkVersion), sample[0].version);
  // A single handshake shows the connect probed once and did not repeat it for the chunk table.
  EXPECT_EQ(s.Sim().Handshakes(), 1);
  // The front end's report handler closes the link, not the road.
  EXPECT_TRUE(s.Link().IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Markers, ConnectRoad,
    ::testing::Values(ConnectCase{"NoMarker", sim::Marker::None, TransferFormat::Plain, false, kToolTitle},
                      ConnectCase{"V21", sim::Marker::V21, TransferFormat::Packeted, false, std::string(kToolTitle) + " Protocol version: 2.1"},
                      ConnectCase{"V22", sim::Marker::V22, TransferFormat::Packeted, true, std::string(kToolTitle) + " Protocol version: 2.2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProbeFails, ProbeThatNeverSucceedsCountsItsTriesAndKeepsTheLinkOpen) {
  sim::Options options;
  options.faults.silent = true;
  test::SimLink s(options);
  ASSERT_TRUE(s.Ok()) << s.Error();
  Session& session = s.Session();
  test::RecordingFrontend ui;

  const ConnectResult result = ConnectWorker(session, ui);
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_FALSE(result.versionKnown);

  const auto texts = ui.Statuses();
  ASSERT_EQ(texts.size(), 2u + 20u + 1u);  // "", the test line, a dot after each of 20 failed tries, the error
  EXPECT_EQ(texts[0], "");
  EXPECT_EQ(texts[1], kTesting);
  // texts[1] holds the bare line and texts[2] to texts[21] add one dot each, so texts[21] carries
  // all 20 dots and texts[22] is the error.
  EXPECT_EQ(texts[21], kTesting + std::string(20, '.'));
  EXPECT_EQ(texts.back(), "serial port probe error!");
  EXPECT_EQ(ui.StatusKinds().back(), StatusKind::Failure);
  EXPECT_TRUE(ui.Messages().empty());
  // The probe never succeeded, so no chunk table was read and nothing was filled in.
  EXPECT_TRUE(session.receiver.chunks.empty());
  EXPECT_TRUE(s.Link().IsOpen());
}

// No SimLink here: a bare Session points at a device path that does not exist, so opening fails
// before any probe.
TEST(ConnectRoadOpen, PortThatCannotBeOpened) {
  Session session;
  session.port.device = "/nonexistent/ttyTorvel";
  test::RecordingFrontend ui;

  EXPECT_EQ(ConnectWorker(session, ui).outcome, Outcome::Failed);
  // Only the blank line and the open failure appear, so no probe status was ever shown.
  EXPECT_EQ(ui.Statuses(), (std::vector<std::string>{"", "Open Serail Port Failed"}));
  EXPECT_EQ(ui.StatusKinds().back(), StatusKind::Failure);
  EXPECT_FALSE(session.link.IsOpen());
}

}  // namespace
}  // namespace torvel
