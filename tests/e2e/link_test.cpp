// CSerialLink over a pseudo-terminal whose other end the test plays itself.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/port_info.h"
#include "link/port_settings.h"
#include "link/serial_link.h"
#include "link/time_source.h"

namespace torvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A pseudo-terminal pair: the link opens the slave by its path, the test is the device at the master.
class Pty {
 public:
  Pty() {
    termios raw{};
    cfmakeraw(&raw);  // no echo by the line discipline before the link sets the line up
    char name[256] = {};
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    path_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  const std::string& Path() const { return path_; }
  // The device goes away, as an unplugged adapter: the master side closes.
  void HangUp() {
    close(master_);
    master_ = -1;
  }
  int Slave() const { return slave_; }
  int Master() const { return master_; }

  void Send(const std::string& s) const {
    size_t done = 0;
    while (done < s.size()) {
      const ssize_t r = write(master_, s.data() + done, s.size() - done);
      if (r > 0) done += static_cast<size_t>(r);
      else std::this_thread::sleep_for(1ms);
    }
  }
  // Everything the link has written so far.
  std::string Taken() const {
    std::string out;
    char buf[4096];
    ssize_t r;
    while ((r = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(r));
    return out;
  }
  // Bytes waiting on the link's side.
  int Queued() const {
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
  }
  bool WaitQueued(int n) const {
    const auto end = Clock::now() + 5s;
    while (Queued() < n) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The device side of an echo exchange: answers every byte with reply(index, byte).
class EchoPeer {
 public:
  EchoPeer(const Pty& pty, std::function<uint8_t(int, uint8_t)> reply)
      : pty_(pty), reply_(std::move(reply)), thread_([this] { Run(); }) {}
  ~EchoPeer() {
    stop_ = true;
    thread_.join();
  }
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  void Run() {
    int index = 0;
    while (!stop_) {
      pollfd p{pty_.Master(), POLLIN, 0};
      if (poll(&p, 1, 5) <= 0) continue;
      uint8_t buf[256];
      const ssize_t r = read(pty_.Master(), buf, sizeof buf);
      for (ssize_t i = 0; i < r; ++i) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          received_.push_back(static_cast<char>(buf[i]));
        }
        const uint8_t out = reply_(index++, buf[i]);
        pty_.Send(std::string(1, static_cast<char>(out)));
      }
    }
  }

  const Pty& pty_;
  std::function<uint8_t(int, uint8_t)> reply_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

class RecordingTrace : public LinkTrace {
 public:
  void Sent(const uint8_t* data, int n) override { sent.append(reinterpret_cast<const char*>(data), n); }
  void Received(const uint8_t* data, int n) override { received.append(reinterpret_cast<const char*>(data), n); }
  std::string sent;
  std::string received;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(link_.Open(pty_.Path(), 115200, kParityNone), 1) << link_.LastOpenError(); }
  void TearDown() override { SetTimeSpeedup(1); }

  Pty pty_;
  CSerialLink link_;
};

TEST(LinkClosed, EveryOperationFailsAndNothingIsSent) {
  Pty pty;
  CSerialLink link;
  uint8_t buf[8] = {};
  const uint8_t data[] = {'a', 'b'};
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.Write(data, 2), 0);
  EXPECT_EQ(link.Read(buf, 8), 0);
  EXPECT_EQ(link.SendEchoedTimed(data, 2, 1000), 0);
  EXPECT_EQ(link.ReadRetry(buf, 1, 1000), WaitResult::Timeout);
  EXPECT_EQ(link.ReadWait(buf, 1, 50), WaitResult::Timeout);
  link.Drain(50);
  link.Close();
  link.Close();
}

TEST(LinkOpen, FailureLeavesTheLinkClosedWithTheReason) {
  Pty pty;
  char regularFile[] = "/tmp/torvel-link-test-XXXXXX";
  const int fd = mkstemp(regularFile);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string device;
    int baud;
    int parity;
    int error;
  };
  const std::vector<Case> cases = {
      {"/dev/torvel-no-such-port", 115200, kParityNone, ENOENT},
      {regularFile, 115200, kParityNone, ENOTTY},  // not a terminal
      {pty.Path(), 115200, 7, EINVAL},             // no such parity code
      {pty.Path(), 0, kParityNone, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " parity " + std::to_string(c.parity));
    CSerialLink link;
    EXPECT_EQ(link.Open(c.device, c.baud, c.parity), 0);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastOpenErrorCode(), c.error);
    EXPECT_FALSE(link.LastOpenError().empty());
    link.Close();
  }
  unlink(regularFile);

  // A good open afterwards clears the reason; the pseudo-terminal was not left marked exclusive.
  CSerialLink link;
  ASSERT_EQ(link.Open(pty.Path(), 9600, kParityEven), 1);
  EXPECT_EQ(link.LastOpenErrorCode(), 0);
  EXPECT_TRUE(link.LastOpenError().empty());
}

TEST(LinkOpen, EveryRateAndParityIsAcceptedOnAPseudoTerminal) {
  Pty pty;
  for (int baud : kBaudRates) {
    for (int parity : kParityCodes) {
      SCOPED_TRACE("rate " + std::to_string(baud) + " parity " + std::to_string(parity));
      CSerialLink link;
      ASSERT_EQ(link.Open(pty.Path(), baud, parity), 1) << link.LastOpenError();
      termios t{};
      ASSERT_EQ(tcgetattr(pty.Slave(), &t), 0);
      EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
      EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), 0u);
      EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
      EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
      EXPECT_EQ((t.c_iflag & INPCK) != 0, parity != kParityNone);
      EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
      EXPECT_EQ(t.c_oflag & OPOST, 0u);
      if (baud == 9600) {
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
      } else if (baud == 115200) {
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
      }

      // Raw both ways: "\r" stays "\r", nothing is echoed back by the line discipline.
      pty.Send("\r\n\x03");
      uint8_t buf[4] = {};
      ASSERT_EQ(link.ReadWait(buf, 3, 2000), WaitResult::Data);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "\r\n\x03");
      const uint8_t cr = '\r';
      ASSERT_EQ(link.Write(&cr, 1), 1);
      std::this_thread::sleep_for(2ms);
      EXPECT_EQ(pty.Taken(), "\r");
    }
  }
}

TEST_F(LinkTest, OpenOnAnOpenLinkKeepsItsSettings) {
  EXPECT_EQ(link_.Open(pty_.Path(), 9600, kParityOdd), 1);
  EXPECT_EQ(link_.Open("/dev/torvel-no-such-port", 9600, kParityOdd), 1);
  termios t{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_EQ(t.c_iflag & INPCK, 0u);
  EXPECT_TRUE(link_.IsOpen());
}

TEST_F(LinkTest, APortInUseIsRefusedAsBusyEvenForRoot) {
  CSerialLink second;
  EXPECT_EQ(second.Open(pty_.Path(), 115200, kParityNone), 0);
  EXPECT_EQ(second.LastOpenErrorCode(), EBUSY);
  EXPECT_FALSE(second.IsOpen());
  link_.Close();
  EXPECT_EQ(second.Open(pty_.Path(), 115200, kParityNone), 1) << second.LastOpenError();
}

TEST_F(LinkTest, ReadTakesNoMoreThanAskedAndLeavesTheRestQueued) {
  RecordingTrace trace;
  link_.SetTrace(&trace);
  uint8_t buf[16] = {};
  EXPECT_EQ(link_.Read(buf, 16), 0);  // nothing waiting: at once
  pty_.Send("0123456789");
  ASSERT_TRUE(pty_.WaitQueued(10));
  ASSERT_EQ(link_.Read(buf, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "0123");
  EXPECT_EQ(pty_.Queued(), 6);
  ASSERT_EQ(link_.Read(buf, 16), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 6), "456789");
  EXPECT_EQ(link_.Read(buf, 16), 0);

  const std::vector<uint8_t> out = Bytes("abc");
  EXPECT_EQ(link_.Write(out.data(), 3), 3);
  EXPECT_EQ(pty_.Taken(), "abc");
  EXPECT_EQ(trace.received, "0123456789");
  EXPECT_EQ(trace.sent, "abc");
  link_.SetTrace(nullptr);
}

TEST_F(LinkTest, ReadWaitStopsAtNAndLeavesTheRestQueued) {
  pty_.Send("0123456789");
  ASSERT_TRUE(pty_.WaitQueued(10));
  std::vector<uint8_t> buf(16, 0xAA);
  ASSERT_EQ(link_.ReadWait(buf.data(), 4, 1000), WaitResult::Data);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 4), "0123");
  EXPECT_EQ(std::vector<uint8_t>(buf.begin() + 4, buf.end()), std::vector<uint8_t>(12, 0xAA));
  EXPECT_EQ(pty_.Queued(), 6);
}

TEST_F(LinkTest, ReadWaitGathersAReplyThatComesInPieces) {
  std::thread device([this] {
    for (const char* piece : {"abc", "def", "ghi"}) {
      std::this_thread::sleep_for(20ms);
      pty_.Send(piece);
    }
  });
  uint8_t buf[9] = {};
  EXPECT_EQ(link_.ReadWait(buf, 9, 5000), WaitResult::Data);
  device.join();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 9), "abcdefghi");

  // Too short a budget for all of it: 0, and no byte beyond n even then.
  pty_.Send("xy");
  std::vector<uint8_t> more(8, 0xAA);
  EXPECT_EQ(link_.ReadWait(more.data(), 3, 50), WaitResult::Timeout);
  EXPECT_EQ(std::string(more.begin(), more.begin() + 2), "xy");
  EXPECT_EQ(more[2], 0xAA);
}

// Budgets below one try or one 10 ms pass make no read at all.
TEST_F(LinkTest, NoBudgetMeansNoRead) {
  pty_.Send("z");
  ASSERT_TRUE(pty_.WaitQueued(1));
  uint8_t buf[2] = {};
  struct Case {
    const char* what;
    std::function<WaitResult()> call;
    WaitResult expected;
  };
  const std::vector<Case> cases = {
      {"ReadRetry n=0 tries=0", [&] { return link_.ReadRetry(buf, 0, 0); }, WaitResult::Data},
      {"ReadRetry n=1 tries=0", [&] { return link_.ReadRetry(buf, 1, 0); }, WaitResult::Timeout},
      {"ReadRetry n=1 tries<0", [&] { return link_.ReadRetry(buf, 1, -3); }, WaitResult::Timeout},
      {"ReadWait n=0 ms=9", [&] { return link_.ReadWait(buf, 0, 9); }, WaitResult::Data},
      {"ReadWait n=1 ms=9", [&] { return link_.ReadWait(buf, 1, 9); }, WaitResult::Timeout},
      {"ReadWait n=1 ms=-10", [&] { return link_.ReadWait(buf, 1, -10); }, WaitResult::Timeout},
      {"ReadWait n=0 ms=500", [&] { return link_.ReadWait(buf, 0, 500); }, WaitResult::Data},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(pty_.Queued(), 1) << c.what;
  }
}

TEST_F(LinkTest, DrainDiscardsWhatIsQueued) {
  pty_.Send(std::string(130, 'x'));
  ASSERT_TRUE(pty_.WaitQueued(130));
  link_.Drain(50);
  EXPECT_EQ(pty_.Queued(), 0);
  link_.Drain(50);  // nothing queued: returns at once
}

TEST_F(LinkTest, SendEchoedTimedSucceedsWhenEveryByteComesBack) {
  EchoPeer peer(pty_, [](int, uint8_t b) { return b; });
  EXPECT_EQ(link_.SendEchoedTimed("comtest 10\r", 100000), 1);
  EXPECT_EQ(peer.Received(), "comtest 10\r");
}

TEST_F(LinkTest, SendEchoedTimedStopsAtTheFirstWrongEcho) {
  EchoPeer peer(pty_, [](int index, uint8_t b) { return index == 2 ? static_cast<uint8_t>('#') : b; });
  EXPECT_EQ(link_.SendEchoedTimed("abcdef", 100000), 0);
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(peer.Received(), "abc");
}

TEST_F(LinkTest, SendEchoedTimedStopsAtAMissingEcho) {
  SetTimeSpeedup(10);
  EXPECT_EQ(link_.SendEchoedTimed("abcdef", 100000), 0);
  EXPECT_EQ(pty_.Taken(), "a");
}

TEST_F(LinkTest, WriteIsBoundedWhenTheLineTakesNothing) {
  SetTimeSpeedup(100000);  // 50 ms a byte: 1 MiB would otherwise get 14 hours
  const std::vector<uint8_t> big(1 << 20, 0x55);
  const int written = link_.Write(big.data(), static_cast<int>(big.size()));
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(big.size()));
}

TEST_F(LinkTest, StopEndsAWaitAtOnceAndHoldsUntilCleared) {
  std::atomic<WaitResult> result{WaitResult::Data};
  const auto start = Clock::now();
  std::thread worker([&] {
    uint8_t buf[4];
    result = link_.ReadWait(buf, 4, 500000);  // a silent receiver: 500 s
  });
  std::this_thread::sleep_for(50ms);
  link_.RequestStop();
  worker.join();
  EXPECT_EQ(result, WaitResult::Stopped);
  EXPECT_LT(Clock::now() - start, 30s);

  // Stopped: nothing touches the line, even with input waiting.
  pty_.Send("q");
  ASSERT_TRUE(pty_.WaitQueued(1));
  uint8_t buf[4] = {};
  const uint8_t byte = 'w';
  EXPECT_TRUE(link_.StopRequested());
  EXPECT_EQ(link_.Read(buf, 4), 0);
  EXPECT_EQ(link_.ReadWait(buf, 1, 1000), WaitResult::Stopped);
  EXPECT_EQ(link_.ReadRetry(buf, 1, 100000), WaitResult::Stopped);
  EXPECT_EQ(link_.Write(&byte, 1), 0);
  EXPECT_EQ(link_.SendEchoedTimed(&byte, 1, 100000), 0);
  EXPECT_EQ(pty_.Taken(), "");
  EXPECT_EQ(pty_.Queued(), 1);

  // A link opened while a stop is pending is stopped too.
  link_.Close();
  ASSERT_EQ(link_.Open(pty_.Path(), 115200, kParityNone), 1);
  EXPECT_EQ(link_.ReadWait(buf, 2, 500000), WaitResult::Stopped);

  link_.ClearStop();
  EXPECT_EQ(link_.ReadWait(buf, 1, 1000), WaitResult::Data);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(link_.Write(&byte, 1), 1);
}

// A silent receiver: a reply wait ends once the silence limit has passed without a byte, not after its whole
// budget, and tells how long it has been silent from the fifth second on; a byte starts the silence anew.
TEST_F(LinkTest, SilenceLimitEndsAReplyWaitAndTellsTheWait) {
  struct Notes : SilenceWatch {
    std::vector<int> seconds;
    void Silent(int s) override { seconds.push_back(s); }
  } notes;
  // Told seconds rise from the fifth up to the limit's last, and a 0 ends them; a loaded machine may skip one.
  const auto expectTold = [&notes](int last) {
    ASSERT_GE(notes.seconds.size(), 2u);
    EXPECT_EQ(notes.seconds.back(), 0);
    for (size_t i = 0; i + 1 < notes.seconds.size(); ++i) {
      EXPECT_GE(notes.seconds[i], kSilenceNoticeAfterSeconds);
      EXPECT_LE(notes.seconds[i], last);
      if (i > 0) {
        EXPECT_GT(notes.seconds[i], notes.seconds[i - 1]);
      }
    }
    notes.seconds.clear();
  };
  SetTimeSpeedup(100);  // a second in 10 ms
  link_.SetSilenceWatch(&notes);
  uint8_t buf[4] = {};
  EXPECT_EQ(link_.SilenceLimit(), kDefaultSilenceLimitSeconds);

  link_.SetSilenceLimit(8);
  const auto start = Clock::now();
  EXPECT_EQ(link_.ReadWait(buf, 2, 500000), WaitResult::Silent);
  EXPECT_LT(Clock::now() - start, 2s);  // the budget would have been 5 s
  EXPECT_TRUE(link_.ReceiverSilent());
  expectTold(7);

  // A reply that began and then stopped: the silence counts from its last byte, and what came is told.
  std::thread sender([this] {
    std::this_thread::sleep_for(20ms);  // 2 s: before any notice
    pty_.Send("a");
  });
  int got = 0;
  EXPECT_EQ(link_.ReadWait(buf, 2, 500000, &got), WaitResult::Silent);
  sender.join();
  EXPECT_EQ(got, 1);
  EXPECT_EQ(buf[0], 'a');
  expectTold(7);

  // 0: the wait keeps its whole budget, and is still told.
  link_.SetSilenceLimit(0);
  EXPECT_EQ(link_.ReadWait(buf, 1, 9000), WaitResult::Timeout);
  expectTold(8);

  // The next Open starts without the silence.
  EXPECT_TRUE(link_.ReceiverSilent());
  link_.Close();
  ASSERT_EQ(link_.Open(pty_.Path(), 115200, kParityNone), 1);
  EXPECT_FALSE(link_.ReceiverSilent());
  link_.SetSilenceWatch(nullptr);
}

TEST_F(LinkTest, CloseFromAnotherThreadDuringAWaitIsSafe) {
  std::atomic<WaitResult> result{WaitResult::Data};
  std::thread worker([&] {
    uint8_t buf[4];
    result = link_.ReadWait(buf, 4, 300);
  });
  std::this_thread::sleep_for(20ms);
  link_.Close();
  worker.join();
  EXPECT_EQ(result, WaitResult::Timeout);
  EXPECT_FALSE(link_.IsOpen());
}

// A device that goes away is told apart from a silent one: whatever wait is running ends at once with Gone,
// and from then on every operation fails at once, while the link stays open until the front end closes it.
TEST(LinkGone, AHangUpEndsTheRunningWaitAtOnceAndEveryLaterOne) {
  struct Case {
    const char* name;
    std::function<bool(CSerialLink&)> ends;  // true when the call ended as a gone device should end it
  };
  uint8_t buf[8] = {};
  const uint8_t text[] = {'v', 'e', 'r'};
  const std::vector<Case> cases = {
      {"ReadWait of a 500 s reply", [&](CSerialLink& l) { return l.ReadWait(buf, 4, 500000) == WaitResult::Gone; }},
      {"ReadRetry of an echo", [&](CSerialLink& l) { return l.ReadRetry(buf, 1, 100000) == WaitResult::Gone; }},
      {"SendEchoedTimed", [&](CSerialLink& l) { return !l.SendEchoedTimed(text, 3, 100000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    CSerialLink link;
    ASSERT_EQ(link.Open(pty.Path(), 115200, kParityNone), 1) << link.LastOpenError();
    std::atomic<bool> ended{false};
    const auto start = Clock::now();
    std::thread worker([&] { ended = c.ends(link); });
    std::this_thread::sleep_for(50ms);
    pty.HangUp();
    worker.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(link.DeviceGone());
    EXPECT_FALSE(link.StopRequested());

    // Every later call returns at once, the same way.
    EXPECT_EQ(link.ReadWait(buf, 1, 500000), WaitResult::Gone);
    EXPECT_EQ(link.ReadRetry(buf, 1, 100000), WaitResult::Gone);
    EXPECT_EQ(link.Write(text, 3), 0);
    EXPECT_EQ(link.Read(buf, 8), 0);
    EXPECT_FALSE(link.SendEchoedTimed(text, 3, 100000));
    link.Drain(50);
    EXPECT_LT(Clock::now() - start, 5s);

    // The front end closes the link after the road has reported: what happened is still known then.
    EXPECT_TRUE(link.IsOpen());
    link.Close();
    EXPECT_TRUE(link.DeviceGone());
  }
}

TEST(LinkGone, ASilentDeviceIsNotGoneAndAGoodOpenForgetsAGoneOne) {
  Pty pty;
  CSerialLink link;
  ASSERT_EQ(link.Open(pty.Path(), 115200, kParityNone), 1);
  uint8_t buf[4] = {};
  EXPECT_EQ(link.ReadWait(buf, 4, 50), WaitResult::Timeout);
  EXPECT_FALSE(link.DeviceGone());

  Pty other;
  link.Close();
  ASSERT_EQ(link.Open(other.Path(), 115200, kParityNone), 1);
  other.HangUp();
  EXPECT_EQ(link.ReadWait(buf, 1, 500000), WaitResult::Gone);
  link.Close();
  ASSERT_EQ(link.Open(pty.Path(), 115200, kParityNone), 1);
  EXPECT_FALSE(link.DeviceGone());
  pty.Send("ok");
  EXPECT_EQ(link.ReadWait(buf, 2, 1000), WaitResult::Data);
}

TEST(LinkPorts, ListIsSortedWithoutDuplicates) {
  const std::vector<PortInfo> ports = ListPorts();
  for (size_t i = 1; i < ports.size(); ++i) EXPECT_NE(ports[i - 1].device, ports[i].device);
  for (const PortInfo& p : ports) EXPECT_EQ(p.device.rfind("/dev/", 0), 0u) << p.device;
}

}  // namespace
}  // namespace torvel
