#include "cli/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace torvel::cli {

namespace {

constexpr int kBarWidth = 30;
// A live bar is drawn again at most this often when its percentage stays the same (rate only).
constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

const char* LabelOf(Phase phase) {
  switch (phase) {
    case Phase::Transfer: return "transfer";
    case Phase::Burn: return "burn";
    case Phase::Dump: return "dump";
  }
  return "progress";
}

// The console's tag of a live bar's unfinished line; the status line uses tag 0.
int TagOf(Phase phase) { return 1 + static_cast<int>(phase); }

}  // namespace

ProgressDisplay::ProgressDisplay(Console& console, std::function<Clock::time_point()> clock)
    : console_(console), clock_(std::move(clock)) {}

std::string ProgressDisplay::FormatRate(uint64_t bytes, Clock::duration elapsed) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  if (seconds < 0.05) return std::string();
  const double rate = static_cast<double>(bytes) / seconds;
  char text[32];
  if (rate >= 1024.0 * 1024.0) {
    std::snprintf(text, sizeof text, "%.1f MiB/s", rate / (1024.0 * 1024.0));
  } else if (rate >= 1024.0) {
    std::snprintf(text, sizeof text, "%.1f KiB/s", rate / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.0f B/s", rate);
  }
  return text;
}

std::string ProgressDisplay::FormatDuration(Clock::duration elapsed) {
  const double seconds = std::max(0.0, std::chrono::duration<double>(elapsed).count());
  char text[32];
  if (seconds < 59.95) {
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
  }
  const long long whole = std::llround(seconds);
  const long long hours = whole / 3600;
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string ProgressDisplay::FormatTimeLeft(uint64_t done, uint64_t left, Clock::duration elapsed) {
  // Too early, the rate is still noise: the first half second tells nothing.
  if (done == 0 || elapsed < std::chrono::milliseconds(500)) return std::string();
  const double seconds = std::chrono::duration<double>(elapsed).count() * static_cast<double>(left) /
                         static_cast<double>(done);
  return FormatDuration(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds))) +
         " left";
}

std::string ProgressDisplay::FormatSummary(const std::string& label, uint64_t bytes, Clock::duration elapsed) {
  std::string line = label + ": " + std::to_string(bytes) + " bytes in " + FormatDuration(elapsed);
  const std::string rate = FormatRate(bytes, elapsed);
  if (!rate.empty()) line += ", " + rate;
  return line;
}

std::string ProgressDisplay::FormatLine(const char* label, int percent, const std::string& rate, bool withBar) {
  percent = std::clamp(percent, 0, 100);
  std::string line = std::string(label) + " ";
  if (withBar) {
    const int filled = percent * kBarWidth / 100;
    line += "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
  }
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  line += number;
  if (!rate.empty()) line += "  " + rate;
  return line;
}

void ProgressDisplay::Update(const Progress& progress) {
  const int percent = progress.percent;
  Bar& bar = bars_[progress.phase];
  const auto now = clock_();
  // Each bar runs once in a command: it starts with its first report and ends at 100 %. A burn whose
  // reports run past its byte count shows 0 % for a moment and then 100 % again; that is not a second run.
  if (bar.ended) return;
  if (!bar.running) {
    bar.running = true;
    bar.start = now;
    bar.drawn = now - kRedrawEvery;
    bar.startWork = progress.done;
  }
  const bool changed = percent != bar.last;
  bar.last = percent;
  // Measured from the bar's first report: the bytes done before it took no time that this bar saw.
  const uint64_t work = progress.done >= bar.startWork ? progress.done - bar.startWork : 0;
  const Clock::duration elapsed = now - bar.start;
  const std::string rate = FormatRate(work, elapsed);
  const char* label = LabelOf(progress.phase);

  if (console_.Live()) {
    if (changed || now - bar.drawn >= kRedrawEvery) {
      std::string line = FormatLine(label, percent, rate, true);
      const uint64_t left = progress.total > progress.done ? progress.total - progress.done : 0;
      const std::string timeLeft = percent < 100 ? FormatTimeLeft(work, left, elapsed) : std::string();
      if (!timeLeft.empty()) line += "  " + timeLeft;
      console_.Redraw(TagOf(progress.phase), line);
      bar.drawn = now;
    }
  } else if (percent / 10 > bar.lastDecade) {
    bar.lastDecade = std::min(percent / 10, 9);  // capped at 9, so that 100 % always gets its line
    console_.Line(Stream::Out, FormatLine(label, percent, rate, false));
  }
  if (percent >= 100) {
    bar.running = false;
    bar.ended = true;
    if (console_.Live()) console_.EndOpen();
    // A phase that reports no byte counts has nothing to sum up.
    if (progress.done > 0) console_.Line(Stream::Out, FormatSummary(label, progress.done, elapsed));
  }
}

void ProgressDisplay::Summary(uint64_t bytes, Clock::time_point start) {
  console_.Line(Stream::Out, FormatSummary("total over the line", bytes, clock_() - start));
}

}  // namespace torvel::cli
