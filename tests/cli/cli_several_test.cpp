// torvel-cli on several receivers at once (--port more than once), as a process against several virtual
// receivers: every receiver's road on its own, prefixed lines, the closing summary, and a failure or an
// absent receiver that leaves the others alone.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "cli/several_receivers.h"
#include "cli_fixture.h"

namespace torvel::test {
namespace {

class CliSeveral : public CliTest {
 protected:
  // Starts one receiver per entry, each with the sample image of seed 7 unless its options say otherwise.
  void StartSims(std::vector<sim::Options> all) {
    for (sim::Options& options : all) {
      if (options.flash.empty()) options.flash = sim::SampleImage(0x8000, 7);
      sims_.push_back(std::make_unique<sim::Simulator>(std::move(options)));
      std::string error;
      ASSERT_TRUE(sims_.back()->Start(&error)) << error;
    }
  }

  // torvel-cli with --port for every device in devices, then args.
  CliRun RunOn(const std::vector<std::string>& devices, std::vector<std::string> args) {
    std::vector<std::string> all = {"--settings", dir_.File("setting.txt")};
    for (const std::string& device : devices) {
      all.push_back("--port");
      all.push_back(device);
    }
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all, dir_.Path(), kSpeedup);
  }

  std::vector<std::string> Devices() const {
    std::vector<std::string> devices;
    for (const auto& s : sims_) devices.push_back(s->DevicePath());
    return devices;
  }

  std::vector<std::unique_ptr<sim::Simulator>> sims_;
};

// The lines of text that begin with prefix, the prefix taken off.
std::vector<std::string> LinesOf(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& line : Lines(text)) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
  }
  return lines;
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == line) return i;
  }
  return lines.size();
}

// The first and the last line that begin with prefix; lines.size() for none.
std::pair<size_t, size_t> FirstAndLast(const std::vector<std::string>& lines, const std::string& prefix) {
  std::pair<size_t, size_t> found{lines.size(), lines.size()};
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(prefix, 0) != 0) continue;
    if (found.first == lines.size()) found.first = i;
    found.second = i;
  }
  return found;
}

TEST_F(CliSeveral, TwoReceiversAreFlashedAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartSims({{}, {}}));
  const Bytes image = sim::SampleImage(0x40000, 1);
  WriteFile(dir_.File("new.bin"), image);
  const CliRun run = RunOn(Devices(), {"flash", dir_.File("new.bin"), "--trace", dir_.File("trace.log")});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> all = Lines(run.out);
  for (const auto& s : sims_) {
    const std::string prefix = s->DevicePath() + ": ";
    SCOPED_TRACE(prefix);
    const std::vector<std::string> own = LinesOf(run.out, prefix);
    EXPECT_NE(IndexOf(own, "Success to Download."), own.size()) << run.out;
    EXPECT_EQ(Slice(s->Flash(), kMainAt, image.size()), Slice(image, kMainAt, image.size()));
    EXPECT_EQ(s->Commands().back(), "reboot");
    EXPECT_TRUE(std::filesystem::exists(cli::TracePathFor(dir_.File("trace.log"), s->DevicePath())));
  }
  // Every line is a receiver's; the summary ends the run in the order given.
  for (const std::string& line : all) {
    const bool owned =
        line.rfind(sims_[0]->DevicePath() + ": ", 0) == 0 || line.rfind(sims_[1]->DevicePath() + ": ", 0) == 0;
    EXPECT_TRUE(owned) << line;
  }
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[all.size() - 2], sims_[0]->DevicePath() + ": ok");
  EXPECT_EQ(all.back(), sims_[1]->DevicePath() + ": ok");
  // The transfers overlap: each one's first report comes before the other's last.
  const auto a = FirstAndLast(all, sims_[0]->DevicePath() + ": transfer ");
  const auto b = FirstAndLast(all, sims_[1]->DevicePath() + ": transfer ");
  ASSERT_NE(a.first, all.size());
  ASSERT_NE(b.first, all.size());
  EXPECT_LT(a.first, b.second) << run.out;
  EXPECT_LT(b.first, a.second) << run.out;
}

TEST_F(CliSeveral, AFailedAndAnAbsentReceiverLeaveTheOthersAlone) {
  sim::Options failing;
  failing.faults.burnErrorAtKiB = 16;
  ASSERT_NO_FATAL_FAILURE(StartSims({{}, failing, {}}));
  const Bytes image = sim::SampleImage(0x8000, 1);
  WriteFile(dir_.File("new.bin"), image);
  std::vector<std::string> devices = Devices();
  devices.push_back(dir_.File("no-such-device"));
  const CliRun run = RunOn(devices, {"flash", dir_.File("new.bin")});

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  const std::vector<std::string> all = Lines(run.out);
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
            (std::vector<std::string>{devices[0] + ": ok", devices[1] + ": failed", devices[2] + ": ok",
                                      devices[3] + ": failed"}));
  const std::vector<std::string> burnt = LinesOf(run.err, devices[1] + ": ");
  const std::vector<std::string> absent = LinesOf(run.err, devices[3] + ": ");
  EXPECT_NE(IndexOf(burnt, "Burn Flash Failed!"), burnt.size()) << run.err;
  EXPECT_NE(IndexOf(absent, "Open Serail Port Failed"), absent.size()) << run.err;
  for (size_t i : {0u, 2u}) {
    EXPECT_EQ(Slice(sims_[i]->Flash(), kMainAt, image.size()), Slice(image, kMainAt, image.size()));
    EXPECT_EQ(sims_[i]->Commands().back(), "reboot");
  }
  EXPECT_EQ(sims_[1]->Reboots(), 0);
}

TEST_F(CliSeveral, ChecksRunOnEveryReceiver) {
  ASSERT_NO_FATAL_FAILURE(StartSims({{}, {}}));
  const Bytes image = sim::SampleImage(0x8000, 1);
  WriteFile(dir_.File("new.bin"), image);
  const CliRun run = RunOn(Devices(), {"flash", dir_.File("new.bin"), "--changed-only", "--verify"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  for (const auto& s : sims_) {
    const std::vector<std::string> own = LinesOf(run.out, s->DevicePath() + ": ");
    EXPECT_NE(IndexOf(own, "Verified."), own.size()) << run.out;
    EXPECT_EQ(Slice(s->Flash(), kMainAt, image.size()), Slice(image, kMainAt, image.size()));
  }
}

TEST_F(CliSeveral, CtrlCStopsEveryReceiver) {
  sim::Options paced;
  paced.paceBaud = 115200;  // so that the transfers are still running when the interrupt comes
  ASSERT_NO_FATAL_FAILURE(StartSims({paced, paced}));
  WriteFile(dir_.File("new.bin"), sim::SampleImage(0x40000, 1));
  std::vector<std::string> args = {"--settings", dir_.File("setting.txt")};
  for (const std::string& device : Devices()) args.insert(args.end(), {"--port", device});
  args.insert(args.end(), {"flash", dir_.File("new.bin")});
  const CliRun run = RunCliInterrupting(args, dir_.Path(), kSpeedup, "transfer ");
  EXPECT_EQ(run.signal, SIGINT) << run.status << run.out << run.err;
  EXPECT_TRUE(Contains(run.err, "torvel-cli: interrupted\n")) << run.err;
  for (const auto& s : sims_) EXPECT_EQ(s->Burns(), 0) << "a stopped update is never burnt";
}

// A port given by a link (as /dev/serial/by-id names an adapter) works as its device does, and every line
// and the summary show it as the user gave it.
TEST_F(CliSeveral, APortGivenByALinkIsShownAsGiven) {
  sim::Options linked;
  linked.symlink = dir_.File("usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0");
  ASSERT_NO_FATAL_FAILURE(StartSims({linked, {}}));
  const std::vector<std::string> devices = {linked.symlink, sims_[1]->DevicePath()};
  const CliRun run = RunOn(devices, {"info"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> all = Lines(run.out);
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
            (std::vector<std::string>{devices[0] + ": ok", devices[1] + ": ok"}));
  const std::vector<std::string> own = LinesOf(run.out, devices[0] + ": ");
  EXPECT_NE(IndexOf(own, "protocol version: 2.2"), own.size()) << run.out;
  EXPECT_TRUE(LinesOf(run.out, sims_[0]->DevicePath() + ": ").empty()) << run.out;
  EXPECT_EQ(sims_[0]->Handshakes(), 1);
}

// Refused for all before anything is sent.
TEST_F(CliSeveral, UsageErrorsSendNothing) {
  sim::Options linked;
  linked.symlink = dir_.File("stable-name");
  ASSERT_NO_FATAL_FAILURE(StartSims({linked, {}}));
  const std::vector<std::string> devices = Devices();
  WriteFile(dir_.File("new.bin"), sim::SampleImage(0x8000, 1));
  const struct {
    std::vector<std::string> devices;
    std::vector<std::string> args;
    std::string why;
  } cases[] = {
      {devices, {"backup", dir_.File("copy.bin")}, "backup takes one --port"},
      {devices, {"info", "--json"}, "--json takes one --port"},
      {devices, {"flash", dir_.File("new.bin"), "--backup", dir_.File("copy.bin")}, "--backup FILE takes one --port"},
      {{devices[0], devices[1], devices[0]}, {"info"}, "is given more than once"},
      // A stable name (here a link of the user's own) and the device it points to are one receiver.
      {{devices[0], devices[1], dir_.File("stable-name")}, {"info"}, "is the same device as --port " + devices[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const CliRun run = RunOn(c.devices, c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(Contains(run.err, c.why)) << run.err;
  }
  for (const auto& s : sims_) EXPECT_TRUE(s->Commands().empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.File("copy.bin")));
}

}  // namespace
}  // namespace torvel::test
