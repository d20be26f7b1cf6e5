// The backup road over the real serial link against the virtual receiver: the checklist, both dump forms,
// failures that must leave an earlier backup whole, and Cancel in the middle of a dump.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <csignal>
#include <memory>
#include <mutex>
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

using Clock = std::chrono::steady_clock;

const std::vector<uint8_t> kEarlierBackup = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'b', 'a', 'c', 'k',
                                             'u', 'p', 0x00, 0xFF, 0x42};

bool Contains(const std::vector<std::string>& all, const std::string& one) {
  return std::find(all.begin(), all.end(), one) != all.end();
}

class BackupRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeSpeedup(2);  // the checklist's pauses; echo waits keep room for a loaded machine
    ASSERT_TRUE(folder_.Ok());
    target_ = folder_ / "copy.bin";
  }
  void TearDown() override { SetTimeSpeedup(1); }

  // A receiver with 512 KiB of flash (the smallest), the sample image at its start and the rest erased.
  void Start(sim::Options options) {
    options.flash = sim::SampleImage();
    options.flashSize = 0x80000;
    options.flashTypeCode = 1;
    sim_ = std::make_unique<test::SimLink>(options);
    ASSERT_TRUE(sim_->Ok()) << sim_->Error();
  }

  Session& TheSession() { return sim_->Session(); }

  bool Backup(Frontend& ui) {
    backup_.fileName = target_;
    return DoBackup(backup_, TheSession(), ui) == Outcome::Done;
  }

  bool Reached(Step step) const {
    const auto steps = ui_.Steps();
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  }

  // The target holds the earlier backup byte for byte, and nothing else lies beside it.
  void ExpectEarlierBackupKept() {
    EXPECT_TRUE(test::ReadFile(target_) == kEarlierBackup);
    EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"copy.bin"});
  }

  test::ScratchFolder folder_;
  std::string target_;
  std::unique_ptr<test::SimLink> sim_;
  BackupSession backup_;
  test::RecordingFrontend ui_;
};

// ---- success -------------------------------------------------------------------------------------------

struct DumpCase {
  const char* name;
  sim::Marker marker;
  TransferFormat transferFormat;  // from the settings file; a marker raises it to packeted
  const char* command;
};

class BackupForms : public BackupRoad, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(BackupForms, ReplacesTheTargetWithTheWholeFlash) {
  sim::Options options;
  options.marker = GetParam().marker;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  TheSession().transfer.transferFormat = GetParam().transferFormat;
  ASSERT_NO_FATAL_FAILURE(test::WriteFile(target_, kEarlierBackup));

  ASSERT_TRUE(Backup(ui_)) << ::testing::PrintToString(ui_.MessageTexts()) << "\n" << sim_->Sim().Log();
  FinishBackup(TheSession(), ui_);

  EXPECT_EQ(ui_.Steps(), (std::vector<Step>{Step::BackupOpeningPort, Step::BackupPortOpen, Step::BackupTestingPort,
                                            Step::BackupReceiverFound, Step::BackupReadingFlash,
                                            Step::BackupFileWritten, Step::BackupFinishing, Step::BackupComplete}));
  EXPECT_EQ(ui_.ProgressOf(Phase::Dump).front(), 0);
  EXPECT_EQ(ui_.Percent(Phase::Dump), 100);
  EXPECT_EQ(ui_.ReportsOf(Phase::Dump).back().done, ui_.ReportsOf(Phase::Dump).back().total);
  EXPECT_TRUE(ui_.Messages().empty());

  const auto flash = sim_->Sim().Flash();
  ASSERT_EQ(flash.size(), 0x80000u);
  EXPECT_TRUE(test::ReadFile(target_) == flash);
  EXPECT_EQ(folder_.Entries(), std::vector<std::string>{"copy.bin"});
  EXPECT_TRUE(Contains(sim_->Sim().Commands(), GetParam().command));
  EXPECT_EQ(backup_.protocolMarker, GetParam().marker != sim::Marker::None);
  EXPECT_EQ(sim_->Sim().Reboots(), 1);
  EXPECT_FALSE(sim_->Link().IsOpen());  // the reboot closes it
}

INSTANTIATE_TEST_SUITE_P(
    DumpForms, BackupForms,
    ::testing::Values(DumpCase{"Plain", sim::Marker::None, TransferFormat::Plain, "dump"},
                      DumpCase{"PacketedWithoutMarker", sim::Marker::None, TransferFormat::Packeted, "dump 0 0"},
                      DumpCase{"PacketedWithMarker", sim::Marker::V22, TransferFormat::Plain, "dump 0 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- failures ------------------------------------------------------------------------------------------

TEST_F(BackupRoad, FailedDumpKeepsTheEarlierBackup) {
  sim::Options options;
  options.marker = sim::Marker::None;
  options.faults.badDumpChecksum = true;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  ASSERT_NO_FATAL_FAILURE(test::WriteFile(target_, kEarlierBackup));

  EXPECT_FALSE(Backup(ui_));

  EXPECT_EQ(ui_.MessageTexts(), (std::vector<std::string>{"Crc error!", "Failed to dump."}));
  EXPECT_EQ(ui_.Messages().back().owner, BoxOwner::Application);
  EXPECT_FALSE(Reached(Step::BackupFileWritten));
  EXPECT_EQ(sim_->Sim().Reboots(), 0);
  EXPECT_TRUE(sim_->Link().IsOpen());  // Cancel closes it
  ExpectEarlierBackupKept();
}

// The disk refuses the image half-way (a file size limit stands in for a full disk).
TEST_F(BackupRoad, WriteErrorIsAFailureAndKeepsTheEarlierBackup) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_NO_FATAL_FAILURE(test::WriteFile(target_, kEarlierBackup));

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = Backup(ui_);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(ok);
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "Can not write file!");
  EXPECT_EQ(ui_.Messages()[0].caption, "Warning");
  EXPECT_EQ(ui_.Messages()[0].icon, Icon::Warning);
  EXPECT_EQ(ui_.Messages()[0].owner, BoxOwner::Backup);
  EXPECT_FALSE(Reached(Step::BackupFileWritten));
  ExpectEarlierBackupKept();
}

TEST_F(BackupRoad, ReceiverThatNeverAnswersLeavesNoNewTarget) {
  SetTimeSpeedup(1000);
  sim::Options options;
  options.faults.silent = true;
  ASSERT_NO_FATAL_FAILURE(Start(options));

  EXPECT_FALSE(Backup(ui_));

  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "serial port probe error!");
  EXPECT_EQ(ui_.Messages()[0].owner, BoxOwner::Application);
  EXPECT_EQ(ui_.Steps(),
            (std::vector<Step>{Step::BackupOpeningPort, Step::BackupPortOpen, Step::BackupTestingPort}));
  EXPECT_FALSE(sim_->Link().IsOpen());
  EXPECT_TRUE(folder_.Entries().empty()) << "the early check left a file behind";
}

TEST_F(BackupRoad, TargetThatCannotBeWrittenStopsBeforeThePort) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  target_ = folder_ / "no-such-folder/copy.bin";

  EXPECT_FALSE(Backup(ui_));
  ASSERT_EQ(ui_.Messages().size(), 1u);
  EXPECT_EQ(ui_.Messages()[0].text, "Can not open file!");
  EXPECT_EQ(ui_.Messages()[0].caption, "Warning");
  EXPECT_EQ(backup_.fileName, "");
  EXPECT_TRUE(ui_.Steps().empty());
  EXPECT_TRUE(sim_->Sim().ReceivedBytes().empty());

  backup_.fileName.clear();
  EXPECT_EQ(DoBackup(backup_, TheSession(), ui_), Outcome::Failed);
  EXPECT_EQ(ui_.Messages().back().text, "Please enter file!");
}

// What lies at the target's name, and what the backup must make of it. Either the copy lands in the file the
// name leads to, or the backup stops at "Can not open file!" before the port; either way no other file of the
// folder is touched and no temporary file is left.
TEST_F(BackupRoad, TargetsAndTheirNeighbours) {
  struct Case {
    const char* name;
    std::function<std::string(const test::ScratchFolder&)> setUp;  // the target's name
    const char* receiver;  // the file that must hold the copy; nullptr: the backup is refused
    std::vector<std::string> entries;  // the folder afterwards
  };
  // The temporary beside it has a name of its own: the target's name lengthened would not fit.
  const std::string longest = std::string(251, 'n') + ".bin";  // 255 bytes, the most a name may have here
  const auto link = [](const test::ScratchFolder& f, const std::string& to, const std::string& name) {
    std::filesystem::create_symlink(to, f / name);
    return f / name;
  };
  const std::vector<Case> cases = {
      {"a user's copy.bin.part beside it",
       [](const test::ScratchFolder& f) {
         test::WriteFile(f / "copy.bin.part", kEarlierBackup);
         return f / "copy.bin";
       },
       "copy.bin", {"copy.bin", "copy.bin.part"}},
      {"a name as long as the system allows, an earlier copy under it",
       [&](const test::ScratchFolder& f) {
         test::WriteFile(f / longest, kEarlierBackup);
         return f / longest;
       },
       longest.c_str(), {longest}},
      {"a symbolic link to an earlier copy",
       [&](const test::ScratchFolder& f) {
         test::WriteFile(f / "real.bin", kEarlierBackup);
         return link(f, "real.bin", "link.bin");
       },
       "real.bin", {"link.bin", "real.bin"}},
      {"a symbolic link to a file not yet there",
       [&](const test::ScratchFolder& f) { return link(f, "new.bin", "link.bin"); },
       "new.bin", {"link.bin", "new.bin"}},
      {"a folder",
       [](const test::ScratchFolder& f) {
         std::filesystem::create_directory(f / "copy.bin");
         return f / "copy.bin";
       },
       nullptr, {"copy.bin"}},
      {"a FIFO (no reader)",
       [](const test::ScratchFolder& f) {
         EXPECT_EQ(::mkfifo((f / "copy.bin").c_str(), 0600), 0);
         return f / "copy.bin";
       },
       nullptr, {"copy.bin"}},
      {"a device", [](const test::ScratchFolder&) { return std::string("/dev/zero"); }, nullptr, {}},
      {"a link to a device", [&](const test::ScratchFolder& f) { return link(f, "/dev/null", "null.bin"); }, nullptr,
       {"null.bin"}},
  };
  ASSERT_NO_FATAL_FAILURE(Start({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScratchFolder folder;
    test::RecordingFrontend ui;
    backup_ = BackupSession{};
    backup_.fileName = c.setUp(folder);
    const Outcome outcome = DoBackup(backup_, TheSession(), ui);
    if (c.receiver != nullptr) {
      ASSERT_EQ(outcome, Outcome::Done) << ::testing::PrintToString(ui.MessageTexts());
      EXPECT_TRUE(test::ReadFile(folder / c.receiver) == sim_->Sim().Flash());
      if (std::count(c.entries.begin(), c.entries.end(), "link.bin") != 0) {
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.bin")) << "the link was replaced";
      }
    } else {
      EXPECT_EQ(outcome, Outcome::Failed);
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Can not open file!"});
      EXPECT_TRUE(ui.Steps().empty()) << "the port was opened";
    }
    if (std::filesystem::exists(folder / "copy.bin.part")) {
      EXPECT_TRUE(test::ReadFile(folder / "copy.bin.part") == kEarlierBackup) << "a user's file was touched";
    }
    std::vector<std::string> entries = folder.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, c.entries);
  }
}

// ---- Cancel --------------------------------------------------------------------------------------------

// Holds the backup's thread at the dump's first percent so that the stop lands in the middle of the dump, at
// a known event: everything recorded after it came after the stop.
class HoldsAtDumpProgress : public test::RecordingFrontend {
 public:
  void OnProgress(const Progress& progress) override {
    RecordingFrontend::OnProgress(progress);
    if (progress.phase != Phase::Dump || progress.percent < 1) return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (reached_) return;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitUntilReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

class CancelDuringDump : public BackupRoad, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(CancelDuringDump, TakesNoFurtherStep) {
  SetTimeSpeedup(1);  // a stop that went unnoticed would sit out a whole reply wait
  sim::Options options;
  options.marker = GetParam().marker;
  ASSERT_NO_FATAL_FAILURE(Start(options));
  TheSession().transfer.transferFormat = GetParam().transferFormat;
  ASSERT_NO_FATAL_FAILURE(test::WriteFile(target_, kEarlierBackup));
  HoldsAtDumpProgress ui;

  size_t eventsAtStop = 0;
  Clock::time_point stoppedAt{};
  bool reached = false;
  std::thread cancel([&] {
    reached = ui.WaitUntilReached();
    stoppedAt = Clock::now();
    sim_->Link().RequestStop();
    eventsAtStop = ui.Events().size();
    ui.Release();
  });
  backup_.fileName = target_;
  const Outcome outcome = DoBackup(backup_, TheSession(), ui);
  const Clock::time_point returnedAt = Clock::now();
  cancel.join();

  ASSERT_TRUE(reached) << sim_->Sim().Log();
  EXPECT_EQ(outcome, Outcome::Stopped);
  EXPECT_EQ(ui.Events().size(), eventsAtStop);  // no event, no message after the stop
  EXPECT_LT(returnedAt - stoppedAt, std::chrono::seconds(10));  // not after a reply wait of 100 s or more
  EXPECT_EQ(sim_->Sim().Reboots(), 0);
  EXPECT_FALSE(Contains(sim_->Sim().Commands(), "reboot"));
  ExpectEarlierBackupKept();
}

INSTANTIATE_TEST_SUITE_P(DumpForms, CancelDuringDump,
                         ::testing::Values(DumpCase{"Plain", sim::Marker::None, TransferFormat::Plain, "dump"},
                                           DumpCase{"Packeted", sim::Marker::V22, TransferFormat::Packeted, "dump 0 0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace torvel
