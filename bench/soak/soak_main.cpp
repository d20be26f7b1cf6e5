// soak: many updates and backups against the virtual receiver on a line paced like RS-232 at 115200 bit/s,
// whose receiver-to-PC bytes are flipped or dropped at several rates, or that falls silent after each command
// of each road, through the real roads and serial link.
// Every run must end either in success with the receiver's flash (or the backup file) exactly right, or in a
// failure that told the user why; a wrong flash or a wrong file is counted and makes the program fail.
//   soak [--runs N] [--jobs N] [--quick] [--clean]
// --runs: runs per row (default 3); --jobs: runs at once (default 4; the line is paced, so they mostly wait);
// --quick: one run per row, the clean line, the highest rates and one silence per road only (CI); --clean:
// the clean line only.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/image_walk.h"
#include "link/time_source.h"
#include "sim/simulator.h"
#include "support/recording_frontend.h"
#include "support/sample_flash.h"
#include "support/sim_link.h"
#include "workflow/roads.h"

namespace torvel::soak {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBaud = 115200;
constexpr uint32_t kFlashSize = 0x20000;  // 128 KiB: the sample image and some erased flash
constexpr uint32_t kMainCodeId = 0x03FC0100;
// The roads' waits divided by this: a reply byte the line dropped is given up on after 25 s instead of 500 s.
// Every wait stays far longer than the paced line needs (50 stale bytes take 5 ms; their wait is 7.5 ms).
constexpr unsigned kSpeedup = 20;
constexpr auto kRunLimit = std::chrono::seconds(180);  // then stopped: a road that hangs
// A run is slow when it takes this much longer than the road's clean run, in the roads' own time (the time a
// user would wait): the silence limit and a little more.
constexpr double kSlowBeyondCleanSeconds = 70;

enum class Road { Whole, WholeZip, ChunksPlain, ChunksPacketed, DumpPlain, DumpPacketed };

const char* RoadName(Road r) {
  switch (r) {
    case Road::Whole: return "whole image";
    case Road::WholeZip: return "whole image, compressed";
    case Road::ChunksPlain: return "chosen chunk, format 1";
    case Road::ChunksPacketed: return "chosen chunk, format 2";
    case Road::DumpPlain: return "backup, plain dump";
    case Road::DumpPacketed: return "backup, packeted dump";
  }
  return "?";
}

bool IsBackup(Road r) { return r == Road::DumpPlain || r == Road::DumpPacketed; }

// The marker decides the transfer format, the dump form and compression.
sim::Marker MarkerOf(Road r) {
  switch (r) {
    case Road::ChunksPlain:
    case Road::DumpPlain: return sim::Marker::None;
    case Road::WholeZip: return sim::Marker::V22;
    default: return sim::Marker::V21;
  }
}

// The commands each road sends, in order: the receiver falls silent after each of them in turn.
std::vector<const char*> CommandsOf(Road r) {
  switch (r) {
    case Road::Whole:
    case Road::WholeZip: return {"comtest", "version", "address", "transferraw", "burn"};
    case Road::ChunksPlain:
    case Road::ChunksPacketed: return {"comtest", "version", "address", "move", "transfer", "burn"};
    case Road::DumpPlain:
    case Road::DumpPacketed: return {"comtest", "version", "dump"};
  }
  return {};
}

struct Row {
  Road road;
  const char* fault;  // "clean", "flips", "drops", "silent"
  double rate;
  const char* silentAfter = "";  // "silent": the command after whose echo the receiver says nothing more
};

struct Tally {
  std::string lastText;  // what the user read last in a failed run
  int runs = 0, done = 0, failedWithText = 0, failedSilently = 0, stopped = 0, wrongFlash = 0, wrongFile = 0;
  double longestSeconds = 0;  // the longest run, in real seconds
  void Add(const Tally& t) {
    if (!t.lastText.empty()) lastText = t.lastText;
    longestSeconds = std::max(longestSeconds, t.longestSeconds);
    runs += t.runs;
    done += t.done;
    failedWithText += t.failedWithText;
    failedSilently += t.failedSilently;
    stopped += t.stopped;
    wrongFlash += t.wrongFlash;
    wrongFile += t.wrongFile;
  }
};

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The flash a good download leaves.
std::vector<uint8_t> FlashAfter(Road road, const ChunkSelection& chosen) {
  if (road == Road::Whole) return test::SampleFlashAfter(test::SampleDownload::WholeImage);
  if (road == Road::WholeZip) return test::SampleFlashAfter(test::SampleDownload::WholeImageWithoutBoot);
  return test::SampleFlashAfter(test::SampleDownload::ChosenChunk, chosen);
}

// Runs a road on its own thread; a stop request ends it after kRunLimit. True when it had to be stopped.
template <typename Body>
bool RunWithLimit(CSerialLink& link, Body body) {
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    body();
    finished = true;
  });
  const Clock::time_point end = Clock::now() + kRunLimit;
  while (!finished && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool stopped = !finished;
  if (stopped) link.RequestStop();
  worker.join();
  return stopped;
}

// Something the user could read: a message, a failure status line, or the road's own status.
bool ToldWhy(const test::RecordingFrontend& ui, const std::string& status) {
  return !status.empty() || !ui.Messages().empty() || !ui.Statuses().empty();
}

Tally RunOnce(const Row& row, unsigned seed, const std::string& folder) {
  // A copy of its own: a whole-image update writes its temporaries beside the image, and runs go at once.
  const std::string imagePath = folder + "/new-" + std::to_string(seed) + ".bin";
  WriteFileBytes(imagePath, test::NewSampleImage());
  Tally t;
  t.runs = 1;
  sim::Options options;
  options.flash = test::OldSampleImage();
  options.flashSize = kFlashSize;
  options.flashTypeCode = 1;
  options.marker = MarkerOf(row.road);
  options.paceBaud = kBaud;
  options.faults.seed = seed;
  if (std::string(row.fault) == "flips") options.faults.flipRate = row.rate;
  if (std::string(row.fault) == "drops") options.faults.dropRate = row.rate;
  options.faults.silentAfter = row.silentAfter;
  const Clock::time_point started = Clock::now();
  test::SimLink s(options);
  if (!s.Ok()) {
    std::fprintf(stderr, "soak: %s\n", s.Error().c_str());
    std::exit(2);
  }
  Session& session = s.Session();
  test::RecordingFrontend ui;
  std::string status;
  Outcome outcome = Outcome::Failed;

  if (IsBackup(row.road)) {
    const std::string target = folder + "/copy-" + std::to_string(seed) + ".bin";
    const std::vector<uint8_t> earlier = {'a', 'n', ' ', 'e', 'a', 'r', 'l', 'i', 'e', 'r', ' ', 'c', 'o', 'p', 'y'};
    WriteFileBytes(target, earlier);
    BackupSession backup;
    backup.fileName = target;
    session.transfer.transferFormat = row.road == Road::DumpPlain ? TransferFormat::Plain : TransferFormat::Packeted;
    t.stopped = RunWithLimit(s.Link(), [&] { outcome = DoBackup(backup, session, ui); });
    const std::vector<uint8_t> file = ReadFileBytes(target);
    if (outcome == Outcome::Done) {
      if (file != s.Sim().Flash()) t.wrongFile = 1;
    } else if (file != earlier) {
      t.wrongFile = 1;
    }
    std::filesystem::remove(target);
  } else {
    // The road as a user takes it: connect on the same noisy line, then the download.
    t.stopped = RunWithLimit(s.Link(), [&] { outcome = ConnectWorker(session, ui).outcome; });
    s.Link().Close();
    ChunkSelection chosen;
    if (outcome == Outcome::Done && !t.stopped) {
      DownloadChoice choice;
      if (row.road == Road::ChunksPlain || row.road == Road::ChunksPacketed) {
        uint8_t bootVersion[16] = {};
        FindChunkInImage(imagePath, kMainCodeId, chosen.fileOffset, chosen.byteCount, bootVersion);
        chosen.path = imagePath;
        chosen.headerInFile = true;
        choice.updateAll = false;
        choice.selection.resize(session.receiver.chunks.size());
        for (size_t j = 0; j < session.receiver.chunks.size(); ++j) {
          if (session.receiver.chunks[j].id == kMainCodeId) choice.selection[j] = chosen;
        }
      } else {
        choice.updateAll = true;
        choice.includeBoot = row.road == Road::Whole;
        choice.imagePath = imagePath;
      }
      DownloadResult result;
      t.stopped = RunWithLimit(s.Link(), [&] { result = DownloadWorker(session, choice, ui); });
      outcome = result.outcome;
      status = result.status;
    }
    std::vector<uint8_t> flash = s.Sim().Flash();
    flash.resize(test::OldSampleImage().size());
    if (outcome == Outcome::Done) {
      if (flash != FlashAfter(row.road, chosen)) t.wrongFlash = 1;
    } else if (status != "Burn Flash Failed!" && flash != test::OldSampleImage()) {
      t.wrongFlash = 1;  // changed though nothing was burnt
    }
  }
  if (outcome != Outcome::Done) {
    const std::vector<std::string> messages = ui.MessageTexts();
    const std::vector<std::string> statuses = ui.Statuses();
    // The road's status, after the last message that led to it; without either, the last status line.
    t.lastText = status;
    if (!messages.empty() && messages.back() != status) {
      t.lastText = status.empty() ? messages.back() : messages.back() + " / " + status;
    }
    if (t.lastText.empty() && !statuses.empty()) t.lastText = statuses.back();
  }
  t.longestSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (t.stopped) {
  } else if (outcome == Outcome::Done) {
    t.done = 1;
  } else if (ToldWhy(ui, status)) {
    t.failedWithText = 1;
  } else {
    t.failedSilently = 1;
  }
  return t;
}

std::string RateText(const Row& row) {
  if (row.silentAfter[0] != '\0') return std::string("after \"") + row.silentAfter + "\"";
  if (row.rate == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%g", row.rate);
  return text;
}

// How much longer than the road's clean run its longest run took, in the roads' own seconds: the waits were
// divided by kSpeedup, so the difference is multiplied back (which overstates the paced line's part).
double BeyondClean(const std::vector<Row>& rows, const std::vector<Tally>& tallies, size_t i) {
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].road == rows[i].road && std::string(rows[k].fault) == "clean") {
      return std::max(0.0, tallies[i].longestSeconds - tallies[k].longestSeconds) * kSpeedup;
    }
  }
  return 0;
}

void Print(const std::vector<Row>& rows, const std::vector<Tally>& tallies, double seconds) {
  std::printf("| road | line | rate | runs | done | failed, told why | failed silently | stopped | wrong flash | "
              "wrong file | longest beyond clean | a failure's last words |\n"
              "|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  Tally all;
  int slow = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Tally& t = tallies[i];
    all.Add(t);
    const double beyond = BeyondClean(rows, tallies, i);
    slow += beyond > kSlowBeyondCleanSeconds ? 1 : 0;
    std::printf("| %s | %s | %s | %d | %d | %d | %d | %d | %d | %d | %.0f s | %s |\n", RoadName(rows[i].road),
                rows[i].fault, RateText(rows[i]).c_str(), t.runs, t.done, t.failedWithText, t.failedSilently,
                t.stopped, t.wrongFlash, t.wrongFile, beyond, t.lastText.c_str());
  }
  std::printf("| all | | | %d | %d | %d | %d | %d | %d | %d | %d rows over %.0f s | |\n", all.runs, all.done,
              all.failedWithText, all.failedSilently, all.stopped, all.wrongFlash, all.wrongFile, slow,
              kSlowBeyondCleanSeconds);
  std::printf("\n%d runs in %.0f s at %d bit/s\n", all.runs, seconds, kBaud);
}

int Main(int argc, char** argv) {
  int runs = 3;
  int jobs = 4;
  bool quick = false;
  bool cleanOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      quick = true;
    } else if (arg == "--clean") {
      cleanOnly = true;
    } else if ((arg == "--runs" || arg == "--jobs") && i + 1 < argc) {
      (arg == "--runs" ? runs : jobs) = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: soak [--runs N] [--jobs N] [--quick] [--clean]\n");
      return 2;
    }
  }
  if (quick) runs = 1;

  // Rates that hit a download's few reply bytes now and then; a backup, where nearly every byte comes from
  // the receiver, at far lower ones, up to the rate at which most backups failed.
  // A plain dump has no second try: at 128 KiB, one bad byte in 200000 already fails about half of them.
  const std::vector<double> downloadRates = quick ? std::vector<double>{0.002} : std::vector<double>{0.0005, 0.002};
  const std::vector<double> dumpRates =
      quick ? std::vector<double>{0.0002} : std::vector<double>{0.000005, 0.00005, 0.0002};
  std::vector<Row> rows;
  for (Road r : {Road::Whole, Road::WholeZip, Road::ChunksPlain, Road::ChunksPacketed, Road::DumpPlain,
                 Road::DumpPacketed}) {
    rows.push_back({r, "clean", 0});
    if (cleanOnly) continue;
    for (const char* fault : {"flips", "drops"}) {
      for (double rate : IsBackup(r) ? dumpRates : downloadRates) rows.push_back({r, fault, rate});
    }
    // The receiver falls silent after each command in turn (quick: after the road's last one only).
    const std::vector<const char*> commands = CommandsOf(r);
    for (size_t c = quick ? commands.size() - 1 : 0; c < commands.size(); ++c) {
      rows.push_back({r, "silent", 0, commands[c]});
    }
  }

  std::error_code ec;
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("torvel-soak-" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder, ec);
  SetTimeSpeedup(kSpeedup);

  struct Job {
    size_t row;
    unsigned seed;
  };
  std::vector<Job> queue;
  for (size_t i = 0; i < rows.size(); ++i) {
    for (int k = 0; k < runs; ++k) queue.push_back({i, static_cast<unsigned>(1000 * i + k + 1)});
  }
  std::vector<Tally> tallies(rows.size());
  std::mutex mutex;
  std::atomic<size_t> next{0};
  size_t finished = 0;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < jobs; ++w) {
    workers.emplace_back([&] {
      for (size_t j; (j = next++) < queue.size();) {
        const Tally t = RunOnce(rows[queue[j].row], queue[j].seed, folder);
        std::lock_guard<std::mutex> lock(mutex);
        tallies[queue[j].row].Add(t);
        std::fprintf(stderr, "\r%zu of %zu runs", ++finished, queue.size());
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::fprintf(stderr, "\n");
  std::filesystem::remove_all(folder, ec);

  Print(rows, tallies, std::chrono::duration<double>(Clock::now() - start).count());
  Tally all;
  for (const Tally& t : tallies) all.Add(t);
  return all.wrongFlash == 0 && all.wrongFile == 0 && all.failedSilently == 0 ? 0 : 1;
}

}  // namespace

}  // namespace torvel::soak

int main(int argc, char** argv) { return torvel::soak::Main(argc, argv); }
