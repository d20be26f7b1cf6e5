// The bench program: runs the registered benchmarks and prints their rows as one table.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench.h"

namespace torvel::bench {

namespace {

// Keeps the registered benchmarks in a map sorted by name, which Register fills before main runs.
// Main then runs every benchmark whose name contains any command-line word, or all of them when no
// word is given. Each run writes into one shared CollectingTable, which tags every row with the
// current benchmark's name, and the rows are printed as one aligned table. Registry is a
// function-local static, so registrations made by other files' static initializers find it already
// constructed. The exit status is 0, 1 after any Fail, and 2 when no benchmark matched.
std::map<std::string, Benchmark>& Registry() {
  static std::map<std::string, Benchmark> benchmarks;  // sorted by name
  return benchmarks;
}

struct PrintedRow {
  std::string benchmark;
  std::string what;
  std::string value;
  std::string unit;
};

class CollectingTable : public Table {
 public:
  explicit CollectingTable(std::vector<PrintedRow>& rows) : rows_(rows) {}
  // Must be called before each benchmark so that its rows carry its name; failed_ is never reset,
  // so one failure anywhere makes the whole run exit 1.
  void Start(const std::string& benchmark) { benchmark_ = benchmark; }
  bool Failed() const { return failed_; }

  void Row(const std::string& what, double value, const std::string& unit, int decimals) override {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
    rows_.push_back({benchmark_, what, text, unit});
  }
  void Fail(const std::string& why) override {
    failed_ = true;
    rows_.push_back({benchmark_, "FAILED: " + why, "-", ""});
  }

 private:
  std::vector<PrintedRow>& rows_;
  std::string benchmark_;
  bool failed_ = false;
};

void Print(const std::vector<PrintedRow>& rows) {
  PrintedRow header{"benchmark", "figure", "value", "unit"};
  // Widths start at the header's sizes, so the header always fits its columns.
  size_t w0 = header.benchmark.size(), w1 = header.what.size(), w2 = header.value.size();
  for (const PrintedRow& r : rows) {
    w0 = std::max(w0, r.benchmark.size());
    w1 = std::max(w1, r.what.size());
    w2 = std::max(w2, r.value.size());
  }
  auto line = [&](const PrintedRow& r) {
    std::printf("%-*s  %-*s  %*s  %s\n", static_cast<int>(w0), r.benchmark.c_str(), static_cast<int>(w1),
                r.what.c_str(), static_cast<int>(w2), r.value.c_str(), r.unit.c_str());
  };
  line(header);
  // The three two-space gaps take 6 of the 12 extra dashes; the rest reaches into a short unit
  // column.
  std::printf("%s\n", std::string(w0 + w1 + w2 + 12, '-').c_str());
  for (const PrintedRow& r : rows) line(r);
}

bool Selected(const std::string& name, const std::vector<std::string>& words) {
  // With no words, every benchmark is selected; otherwise a substring match is used, so "echo"
  // selects "echo_wait".
  if (words.empty()) return true;
  return std::any_of(words.begin(), words.end(),
                     [&name](const std::string& w) { return name.find(w) != std::string::npos; });
}

}  // namespace

namespace {
bool quick = false;
}  // namespace

bool Quick() { return quick; }

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  // tv_usec is in microseconds: 1 s and 250000 us give 1.25.
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool Register(const std::string& name, Benchmark run) {
  // A duplicate name replaces the benchmark registered earlier.
  Registry()[name] = std::move(run);
  return true;
}

}  // namespace torvel::bench

int main(int argc, char** argv) {
  using namespace torvel::bench;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick") {
      quick = true;
    } else {
      words.push_back(argv[i]);
    }
  }
  // --list works only as the sole word; alongside other words it acts as a name filter.
  if (words.size() == 1 && words[0] == "--list") {
    for (const auto& entry : Registry()) std::printf("%s\n", entry.first.c_str());
    return 0;
  }
  std::vector<PrintedRow> rows;
  CollectingTable table(rows);
  int ran = 0;
  for (const auto& [name, run] : Registry()) {
    if (!Selected(name, words)) continue;
    std::fprintf(stderr, "running %s ...\n", name.c_str());
    table.Start(name);
    run(table);
    ++ran;
  }
  if (ran == 0) {
    std::fprintf(stderr, "bench: no benchmark matches\n");
    return 2;
  }
  Print(rows);
  return table.Failed() ? 1 : 0;
}
