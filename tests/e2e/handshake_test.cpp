// Handshake, probe and reboot with the real link against the virtual receiver.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/time_source.h"
#include "protocol/handshake.h"
#include "support/recording_frontend.h"
#include "support/sim_link.h"

namespace torvel {
namespace {

using namespace std::chrono_literals;

const std::string kCommand = "comtest 10\r";
const std::string kPattern = kTestPattern;
const std::string kReboot = "reboot\r";

std::string Repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// What the receiver has taken, once it has taken at least `expected` bytes (it reads on its own thread), plus
// a moment for anything that should not be there.
std::string Received(sim::Simulator& sim, size_t expected) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (sim.ReceivedBytes().size() < expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(20ms);
  const std::vector<uint8_t> bytes = sim.ReceivedBytes();
  return std::string(bytes.begin(), bytes.end());
}

// The receiver counts a handshake or a reboot only after its last echo, so the count may lag a moment.
template <class Count>
int Settled(Count count, int expected) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (count() < expected && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  return count();
}

sim::Options WithFaults(const sim::Faults& faults) {
  sim::Options o;
  o.faults = faults;
  return o;
}

class HandshakeTest : public ::testing::Test {
 protected:
  void TearDown() override { SetTimeSpeedup(1); }
};

TEST_F(HandshakeTest, BothFormsSucceedAfterDrainingStaleInput) {
  for (int pauseMs : {kHandshakePauseMs, kBackupHandshakePauseMs}) {
    test::SimLink s;
    ASSERT_TRUE(s.Ok()) << s.Error();
    // The echo of an earlier "\r" still queued must not be taken for the echo of "c".
    const uint8_t cr = '\r';
    ASSERT_EQ(s.Link().Write(&cr, 1), 1);
    ASSERT_EQ(Received(s.Sim(), 1), "\r");  // and echoed by now

    EXPECT_TRUE(Handshake(s.Link(), pauseMs)) << s.Sim().Log();
    EXPECT_EQ(Received(s.Sim(), 1 + kCommand.size() + kPattern.size()), "\r" + kCommand + kPattern);
    EXPECT_EQ(Settled([&] { return s.Sim().Handshakes(); }, 1), 1) << s.Sim().Log();
    EXPECT_TRUE(s.Link().IsOpen());
  }
}

TEST_F(HandshakeTest, FailsAtTheFirstWrongOrMissingEcho) {
  SetTimeSpeedup(2);  // the echoes that do come must still beat their waits on a loaded machine
  struct Case {
    const char* what;
    sim::Faults faults;
    std::string sent;  // all the receiver gets of the handshake
  };
  sim::Faults wrongEcho;
  wrongEcho.wrongEchoHandshakes = 1;  // '#' for the command's "\r"
  sim::Faults mute;
  mute.silentAfter = "comtest";  // echoes the command, then nothing
  sim::Faults silent;
  silent.silent = true;
  const std::vector<Case> cases = {
      {"wrong echo of the command", wrongEcho, kCommand},
      {"no echo of the pattern", mute, kCommand + kPattern.substr(0, 1)},
      {"no echo at all", silent, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SimLink s(WithFaults(c.faults));
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_FALSE(Handshake(s.Link(), kHandshakePauseMs));
    EXPECT_EQ(Received(s.Sim(), c.sent.size()), c.sent) << s.Sim().Log();
  }
}

TEST_F(HandshakeTest, ProbeTriesAgainWithADotPerFailure) {
  sim::Faults faults;
  faults.wrongEchoHandshakes = 3;
  test::SimLink s(WithFaults(faults));
  ASSERT_TRUE(s.Ok()) << s.Error();
  test::RecordingFrontend ui;
  // The link is open already: the probe keeps it as it is, whatever the settings say.
  PortSettings port;
  port.device = "/dev/torvel-no-such-port";
  port.baudRate = 9600;
  port.parity = kParityNone;

  EXPECT_TRUE(ProbeReceiver(s.Link(), port, ui));
  EXPECT_EQ(ui.Statuses(),
            (std::vector<std::string>{"Test serial port ", "Test serial port .", "Test serial port ..",
                                      "Test serial port ..."}));
  const std::string expected = Repeat(kCommand + "\r", 3) + kCommand + kPattern;
  EXPECT_EQ(Received(s.Sim(), expected.size()), expected) << s.Sim().Log();
  EXPECT_EQ(Settled([&] { return s.Sim().Handshakes(); }, 1), 1);
  EXPECT_TRUE(s.Link().IsOpen());
}

TEST_F(HandshakeTest, ProbeGivesUpAfter21Tries) {
  SetTimeSpeedup(50);
  sim::Faults faults;
  faults.silent = true;
  test::SimLink s(WithFaults(faults));
  ASSERT_TRUE(s.Ok()) << s.Error();
  test::RecordingFrontend ui;
  PortSettings port;
  port.device = s.Device();

  EXPECT_FALSE(ProbeReceiver(s.Link(), port, ui));
  std::vector<std::string> texts = {"Test serial port "};
  for (int dots = 1; dots <= 20; ++dots) texts.push_back(texts.back() + ".");
  texts.push_back("serial port probe error!");
  EXPECT_EQ(ui.Statuses(), texts);
  // Each try: the command's first byte, no echo, then the lone "\r".
  EXPECT_EQ(Received(s.Sim(), 2 * kProbeTries), Repeat("c\r", kProbeTries));
  EXPECT_TRUE(s.Link().IsOpen());  // the caller's failure handler closes it
}

TEST_F(HandshakeTest, StopRequestEndsTheRepeatsAtOnce) {
  test::SimLink s;
  ASSERT_TRUE(s.Ok()) << s.Error();
  s.Link().RequestStop();
  int retries = 0;
  EXPECT_FALSE(RepeatHandshake(s.Link(), kHandshakePauseMs, [&] { ++retries; }));
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(Received(s.Sim(), 0), "");
  s.Link().ClearStop();
}

TEST_F(HandshakeTest, ProbeReportsAPortThatDoesNotOpen) {
  CSerialLink link;
  test::RecordingFrontend ui;
  PortSettings port;
  port.device = "/dev/torvel-no-such-port";
  EXPECT_FALSE(ProbeReceiver(link, port, ui));
  EXPECT_EQ(ui.Statuses(), std::vector<std::string>{"Open Serail Port Failed"});
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(HandshakeTest, RebootSendsTheCommandAndClosesThePort) {
  for (RebootPace pace : {kRebootAfterDownload, kRebootAfterBackup}) {
    test::SimLink s;
    ASSERT_TRUE(s.Ok()) << s.Error();
    EXPECT_TRUE(Reboot(s.Link(), pace));
    EXPECT_FALSE(s.Link().IsOpen());
    EXPECT_EQ(Received(s.Sim(), kReboot.size()), kReboot);
    EXPECT_EQ(Settled([&] { return s.Sim().Reboots(); }, 1), 1) << s.Sim().Log();
  }
}

TEST_F(HandshakeTest, UnansweredRebootStillClosesThePort) {
  SetTimeSpeedup(10);
  sim::Faults faults;
  faults.silent = true;
  test::SimLink s(WithFaults(faults));
  ASSERT_TRUE(s.Ok()) << s.Error();
  EXPECT_FALSE(Reboot(s.Link(), kRebootAfterDownload));
  EXPECT_FALSE(s.Link().IsOpen());
  EXPECT_EQ(Received(s.Sim(), 1), "r");
}

TEST_F(HandshakeTest, NothingIsSentOnAClosedPort) {
  test::SimLink s;
  ASSERT_TRUE(s.Ok()) << s.Error();
  s.Link().Close();
  EXPECT_FALSE(Handshake(s.Link(), kHandshakePauseMs));
  EXPECT_FALSE(Handshake(s.Link(), kBackupHandshakePauseMs));
  EXPECT_FALSE(Reboot(s.Link(), kRebootAfterDownload));
  EXPECT_FALSE(Reboot(s.Link(), kRebootAfterBackup));
  EXPECT_EQ(Received(s.Sim(), 0), "");
}

}  // namespace
}  // namespace torvel
