// torvel-cli as a flashing station (--wait, --repeat), its record per run (--log) and its events (--json), as a
// process against virtual receivers that come and go on one link path.
#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <set>

#include "cli_fixture.h"

namespace torvel::test {
namespace {

using nlohmann::json;

// Fixture for station runs against receivers at one link path. sims_ owns every receiver started,
// so a reference that StartAt returned stays usable after a later receiver takes over the path,
// and the test can still stop it or read its flash.
class CliStation : public CliTest {
 protected:
  // A receiver at the link path dev (the path a station is given): a new one replaces the one before.
  sim::Simulator& StartAt(sim::Options options) {
    // A receiver given no flash contents gets the sample image, so a test sets only the options it
    // cares about.
    if (options.flash.empty()) options.flash = sim::SampleImage(0x40000, 7);
    // Any symlink the caller set is overwritten: every receiver from StartAt appears at the one
    // path the station watches.
    options.symlink = Dev();
    // Earlier receivers are kept rather than replaced, since a test may still hold and use them.
    sims_.push_back(std::make_unique<sim::Simulator>(std::move(options)));
    std::string error;
    // EXPECT rather than ASSERT, because the function must return a reference; a failed start is
    // recorded and the test goes on.
    EXPECT_TRUE(sims_.back()->Start(&error)) << error;
    return *sims_.back();
  }

  // The link path lies inside the test's scratch folder.
  std::string Dev() const { return dir_.File("dev"); }

  std::vector<std::string> Args(std::vector<std::string> args, const std::string& port = std::string()) {
    // The port defaults to Dev(), and every run reads its settings from setting.txt in the scratch
    // folder. The caller's arguments come after, so a test can add a second --port to serve two
    // ports.
    std::vector<std::string> all = {"--port", port.empty() ? Dev() : port, "--settings", dir_.File("setting.txt")};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  // Every line of the log, each parsed (a line that is not one JSON object fails the test).
  std::vector<json> LogRecords(const std::string& path) {
    std::vector<json> records;
    for (const std::string& line : Lines(ReadText(path))) {
      // Parsing with exceptions off yields a discarded value on bad input instead of throwing.
      // is_object then fails the test, and the value is still pushed so that count checks see the
      // bad line too.
      json record = json::parse(line, nullptr, false);
      EXPECT_TRUE(record.is_object()) << line;
      records.push_back(record);
    }
    return records;
  }

  std::vector<std::unique_ptr<sim::Simulator>> sims_;
};

// What a probe sends and nothing else: "comtest 10\r" and the pattern, each cut short where an echo failed to
// come, and a lone "\r" after a failed try.
bool OnlyProbe(const std::vector<uint8_t>& bytes) {
  // Walks the bytes greedily. At each position it takes the longest prefix of any of the three
  // parts and fails where none matches. Example: "comtTorvelPing\r" takes 4 bytes, then 10, then
  // 1, and passes. Order between parts is not checked, and empty input passes.
  const std::string sent(bytes.begin(), bytes.end());
  size_t at = 0;
  while (at < sent.size()) {
    size_t longest = 0;
    for (const std::string part : {"comtest 10\r", "TorvelPing", "\r"}) {
      size_t k = 0;
      while (k < part.size() && at + k < sent.size() && sent[at + k] == part[k]) ++k;
      longest = std::max(longest, k);
    }
    // A byte that starts none of the parts is something other than the probe.
    if (longest == 0) return false;
    at += longest;
  }
  return true;
}

std::string Printable(const std::vector<uint8_t>& bytes) {
  std::string text;
  // "\r" is shown escaped so that a failure message stays readable on one line.
  for (uint8_t b : bytes) text += b == '\r' ? std::string("\\r") : std::string(1, static_cast<char>(b));
  return text;
}

TEST_F(CliStation, CatchesALateReceiverFlashesItWaitsForItToGoAndCatchesTheNext) {
  const std::string image = Image("new.bin", 9);
  sim::Options late;
  late.startAfterMs = 1500;  // switched on after the station began to wait
  late.firmwareAfterReboot = true;
  sim::Simulator& first = StartAt(late);
  // --wait makes the station wait for a receiver to appear. --repeat keeps it serving one receiver
  // after another until it is interrupted.
  CliProcess station(Args({"--wait", "--repeat", "--log", "log.jsonl", "flash", image}), dir_.Path(), kSpeedup);

  // The number in brackets counts runs on this port, so the second receiver must report "(2)".
  ASSERT_TRUE(station.WaitFor(Dev() + ": ok (1)")) << station.Out() << station.Err();
  // Without --include-boot: everything after the boot loader's slot.
  const Bytes written = Slice(ReadBytes(image), kMainAt, ReadBytes(image).size());
  // Only the region from kMainAt onward is compared, because the boot loader's slot is not
  // written.
  EXPECT_EQ(Slice(first.Flash(), kMainAt, ReadBytes(image).size()), written);
  // Rebooted into its firmware, it no longer answers: the station waits for the next receiver.
  ASSERT_TRUE(station.WaitFor("Waiting for a receiver on " + Dev() + " ...", 2)) << station.Out();
  first.Stop();  // unplugged: its link path goes
  ASSERT_TRUE(station.WaitFor(Dev() + " is gone; waiting for it")) << station.Out();
  sim::Options next;
  next.firmwareAfterReboot = true;
  sim::Simulator& second = StartAt(next);
  ASSERT_TRUE(station.WaitFor(Dev() + ": ok (2)")) << station.Out() << station.Err();
  EXPECT_EQ(Slice(second.Flash(), kMainAt, ReadBytes(image).size()), written);

  // SIGINT is how a repeating station is ended. Since no run failed, it exits with status 0.
  station.Signal(SIGINT);
  const CliRun run = station.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  // The "gone" line is printed once, although the station kept waiting after it.
  EXPECT_EQ(Occurrences(run.out, Dev() + " is gone; waiting for it"), 1u) << run.out;
  // The summary of the port's runs is the last line of output.
  EXPECT_EQ(Lines(run.out).back(), Dev() + ": 2 ok, 0 failed");

  const std::vector<json> records = LogRecords(dir_.File("log.jsonl"));
  ASSERT_EQ(records.size(), 2u);
  for (const json& record : records) {
    EXPECT_EQ(record["result"], "ok");
    EXPECT_EQ(record["port"], Dev());
    EXPECT_EQ(record["command"], "flash");
    EXPECT_EQ(record["message"], "");
    // Each run leaves one record, and every field must match a successful flash of this image.
    EXPECT_EQ(record["receiver"]["chunks"].size(), 3u);
    ASSERT_EQ(record["image"].size(), 1u);
    EXPECT_EQ(record["image"][0]["path"], image);
    // A SHA-256 digest in hex is 64 characters.
    EXPECT_EQ(record["image"][0]["sha256"].get<std::string>().size(), 64u);
    EXPECT_GT(record["bytes"].get<uint64_t>(), ReadBytes(image).size() / 2);
  }
}

TEST_F(CliStation, AFailedRunIsCountedAndTheReceiverStillInItsBootLoaderIsToldToBeSwitchedOff) {
  sim::Options failing;
  // A burn error from the very first KiB makes the first flash fail.
  failing.faults.burnErrorAtKiB = 0;
  sim::Simulator& receiver = StartAt(failing);
  CliProcess station(Args({"--wait", "--repeat", "--log", "log.jsonl", "flash", Image("new.bin", 9)}), dir_.Path(),
                     kSpeedup);
  ASSERT_TRUE(station.WaitFor(Dev() + ": failed (1)")) << station.Out() << station.Err();
  // After a failure the receiver is still in its boot loader, so the station asks for it to be
  // switched off before it waits again.
  ASSERT_TRUE(station.WaitFor("Switch the receiver on " + Dev() + " off")) << station.Out();
  receiver.SwitchOff();
  ASSERT_TRUE(station.WaitFor("Waiting for a receiver on " + Dev() + " ...")) << station.Out();
  // The count is taken once the station is waiting again. Comparing it after SIGINT shows the
  // switched-off receiver got no further handshake.
  const size_t handshakes = static_cast<size_t>(receiver.Handshakes());
  station.Signal(SIGINT);
  const CliRun run = station.Wait();

  // Status 1, because one run failed.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Occurrences(run.out, "Switch the receiver on " + Dev() + " off"), 1u);
  EXPECT_EQ(Lines(run.out).back(), Dev() + ": 0 ok, 1 failed");
  EXPECT_EQ(static_cast<size_t>(receiver.Handshakes()), handshakes);  // switched off: nothing more answered
  const std::vector<json> records = LogRecords(dir_.File("log.jsonl"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["result"], "failed");
  EXPECT_NE(records[0]["message"], "");
}

TEST_F(CliStation, CtrlCWhileWaitingSendsNothingButTheProbe) {
  sim::Options off;
  // This receiver does not switch on within the test, so the station only ever probes.
  off.startAfterMs = 600000;
  sim::Simulator& receiver = StartAt(off);
  // The process is interrupted once it prints the waiting line, while it is still probing for a
  // receiver.
  const CliRun run = RunCliInterrupting(Args({"--wait", "--log", "log.jsonl", "info"}), dir_.Path(), kSpeedup,
                                        "Waiting for a receiver on " + Dev() + " ...");
  // Here the process ends by the signal itself, with "interrupted" on stderr.
  EXPECT_EQ(run.signal, SIGINT);
  EXPECT_NE(run.err.find("torvel-cli: interrupted"), std::string::npos) << run.err;
  EXPECT_TRUE(OnlyProbe(receiver.ReceivedBytes())) << Printable(receiver.ReceivedBytes());
  EXPECT_TRUE(LogRecords(dir_.File("log.jsonl")).empty());  // no run, no record
}

TEST_F(CliStation, CtrlCEndsAStationOfSeveralPortsWithOneLineEach) {
  sim::Options off;
  off.startAfterMs = 600000;
  sim::Simulator& a = StartAt(off);
  // A second receiver on its own device path, owned by the test rather than by sims_.
  sim::Simulator b(off);
  ASSERT_TRUE(b.Start());
  // A second --port after the one Args adds makes the station serve both ports.
  std::vector<std::string> args = Args({"--port", b.DevicePath(), "--wait", "--repeat", "info"});
  // The interrupt waits for the waiting line of the second port, so both ports are serving by
  // then.
  const CliRun run = RunCliInterrupting(args, dir_.Path(), kSpeedup, "Waiting for a receiver on " + b.DevicePath());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_GE(lines.size(), 2u);
  // Each port gets one summary line, in the order the ports were given.
  EXPECT_EQ(lines[lines.size() - 2], Dev() + ": 0 ok, 0 failed");
  EXPECT_EQ(lines.back(), b.DevicePath() + ": 0 ok, 0 failed");
  EXPECT_TRUE(OnlyProbe(a.ReceivedBytes()));
  EXPECT_TRUE(OnlyProbe(b.ReceivedBytes()));
}

TEST_F(CliStation, TwoProcessesAppendingToOneLogLoseNothing) {
  StartAt({});
  sim::Options options;
  options.flash = sim::SampleImage(0x40000, 7);
  sim::Simulator other(options);
  ASSERT_TRUE(other.Start());
  constexpr int kRounds = 4;
  // Each round runs two processes at once, on different receivers, both appending to one log. Both
  // are awaited before the next round starts.
  for (int i = 0; i < kRounds; ++i) {
    CliProcess a(Args({"--log", "shared.jsonl", "info"}), dir_.Path(), kSpeedup, "a");
    CliProcess b(Args({"--log", "shared.jsonl", "info"}, other.DevicePath()), dir_.Path(), kSpeedup, "b");
    EXPECT_EQ(a.Wait().status, 0);
    EXPECT_EQ(b.Wait().status, 0);
  }
  const std::vector<json> records = LogRecords(dir_.File("shared.jsonl"));
  // Two records per round; a lost or merged line would change the count or fail the parse.
  ASSERT_EQ(records.size(), 2u * kRounds);
  std::map<std::string, int> perPort;
  for (const json& record : records) {
    ++perPort[record["port"].get<std::string>()];
    std::set<std::string> keys;
    for (auto it = record.begin(); it != record.end(); ++it) keys.insert(it.key());
    // Every record has exactly these keys, no more and no fewer.
    EXPECT_EQ(keys, (std::set<std::string>{"time", "port", "command", "result", "message", "seconds", "bytes",
                                           "receiver", "port_identity"}));
    EXPECT_TRUE(record["port_identity"].is_null());  // a pseudo-terminal is no listed port
    // A UTC time to the second, ending in Z.
    EXPECT_TRUE(::testing::internal::RE::FullMatch(record["time"].get<std::string>(),
                                                   "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  }
  EXPECT_EQ(perPort[Dev()], kRounds);
  EXPECT_EQ(perPort[other.DevicePath()], kRounds);
}

TEST_F(CliStation, ALogThatCannotBeWrittenFailsBeforeAnythingIsSent) {
  sim::Simulator& receiver = StartAt({});
  // The log path is the scratch folder itself, which cannot be opened as a file.
  const CliRun run = RunCli(Args({"--log", dir_.Path(), "info"}), dir_.Path(), kSpeedup);  // a folder
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("torvel-cli: cannot write the log " + dir_.Path() + ": "), std::string::npos) << run.err;
  // The log is checked before the port is used, so the receiver got not one byte.
  EXPECT_TRUE(receiver.ReceivedBytes().empty());
}

TEST_F(CliStation, UsageErrorsOfTheStationOptions) {
  const std::string image = Image("new.bin", 9);
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--repeat", "flash", image}, "torvel-cli: --repeat needs --wait"},
      {{"--wait", "--repeat", "backup", "copy.bin"},
       "torvel-cli: --repeat would write every receiver's copy of its flash over the one before in one FILE"},
      {{"--wait", "--repeat", "flash", image, "--backup", "copy.bin"},
       "torvel-cli: --repeat would write every receiver's copy of its flash over the one before in one FILE"},
      {{"--log", "log.jsonl", "inspect", image},
       "torvel-cli: --log belongs to the info, flash, flash-chunks, verify and backup commands"},
      {{"--wait", "ports"}, "torvel-cli: --wait belongs to the info, flash, flash-chunks, verify and backup commands"},
  };
  // Every case must fail with usage status 2, and its error must be the first line on stderr.
  for (const auto& c : cases) {
    const CliRun run = RunCli(Args(c.args), dir_.Path(), kSpeedup);
    EXPECT_EQ(run.status, 2) << c.error;
    EXPECT_EQ(Lines(run.err).front(), c.error);
  }
}

// --json on the commands that read or write the flash: one JSON object per line, the last the run's result.
TEST_F(CliStation, JsonEventsOfEachCommandEndWithTheResult) {
  // One receiver serves all four commands in turn.
  StartAt({});
  const std::string image = Image("new.bin", 9);
  const struct {
    std::vector<std::string> args;
    std::set<std::string> phases;
  } cases[] = {
      {{"flash", image, "--include-boot"}, {"transfer", "burn"}},
      {{"flash-chunks", "0x04FB0100=" + image}, {"transfer", "burn"}},
      {{"backup", dir_.File("copy.bin")}, {"dump"}},
      {{"verify", image}, {"dump"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // --json goes before the command and its arguments.
    args.insert(args.begin(), "--json");
    const CliRun run = RunCli(Args(args), dir_.Path(), kSpeedup);
    EXPECT_EQ(run.status, 0) << c.args[0] << run.err;
    std::vector<json> events;
    for (const std::string& line : Lines(run.out)) {
      events.push_back(json::parse(line, nullptr, false));
      ASSERT_TRUE(events.back().is_object()) << c.args[0] << ": " << line;
    }
    ASSERT_FALSE(events.empty()) << c.args[0];
    EXPECT_EQ(events.back()["type"], "result");
    EXPECT_EQ(events.back()["result"], "ok");
    EXPECT_EQ(events.back()["command"], c.args[0]);
    std::set<std::string> phases;
    std::map<std::string, json> lastOf;
    bool anyStatus = false;
    // Every event but the last, which was checked above as the result.
    for (size_t i = 0; i + 1 < events.size(); ++i) {
      const json& e = events[i];
      EXPECT_NE(e["type"], "result");
      EXPECT_FALSE(e.contains("port"));  // one receiver
      // At least one status event must carry non-empty text.
      if (e["type"] == "status") anyStatus = anyStatus || !e["text"].get<std::string>().empty();
      if (e["type"] == "progress") {
        phases.insert(e["phase"].get<std::string>());
        lastOf[e["phase"].get<std::string>()] = e;
      }
    }
    EXPECT_TRUE(anyStatus) << c.args[0];
    EXPECT_EQ(phases, c.phases) << c.args[0];
    // In each phase, the last progress event reports the work complete, with done equal to total.
    for (const auto& [phase, last] : lastOf) EXPECT_EQ(last["done"], last["total"]) << c.args[0] << " " << phase;
  }
}

}  // namespace
}  // namespace torvel::test
