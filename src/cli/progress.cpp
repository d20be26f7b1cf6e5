#include "cli/progress.h"

#include <algorithm>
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

ProgressDisplay::ProgressDisplay(Console& console) : console_(console) {}

std::string ProgressDisplay::FormatRate(uint64_t bytes, std::chrono::steady_clock::duration elapsed) {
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
  const auto now = std::chrono::steady_clock::now();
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
  const uint64_t work = progress.done;
  const std::string rate = FormatRate(work >= bar.startWork ? work - bar.startWork : 0, now - bar.start);
  const char* label = LabelOf(progress.phase);

  if (console_.Live()) {
    if (changed || now - bar.drawn >= kRedrawEvery) {
      console_.Redraw(TagOf(progress.phase), FormatLine(label, percent, rate, true));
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
  }
}

}  // namespace torvel::cli
