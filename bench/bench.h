#pragma once
// The benchmark registry. Each bench/*.cpp registers named benchmarks; the bench program runs them in the
// order of their names and prints every row in one table.
//
//   TORVEL_BENCHMARK(echo_wait) {
//     ...
//     table.Row("1000 echoes: wall time", wallMs, "ms");
//     if (!ok) table.Fail("the receiver stopped echoing");
//   }
#include <functional>
#include <string>

namespace torvel::bench {

class Table {
 public:
  virtual ~Table() = default;
  // One figure: what was measured, its value (printed with `decimals` places) and its unit.
  virtual void Row(const std::string& what, double value, const std::string& unit, int decimals = 2) = 0;
  // The run did not do what it measures; its figures are not to be trusted. The program exits with 1.
  virtual void Fail(const std::string& why) = 0;
};

using Benchmark = std::function<void(Table&)>;

// Adds a benchmark; returns true so that a namespace-scope constant can call it before main.
bool Register(const std::string& name, Benchmark run);

// True under "bench --quick": a short run of every figure on smaller sizes (CI). A benchmark that scales
// itself down says so in the names of its rows.
bool Quick();

// CPU time (user + system) of the calling thread so far, in seconds (getrusage RUSAGE_THREAD): the PC side of
// a benchmark whose virtual receivers run on threads of their own.
double ThreadCpuSeconds();

}  // namespace torvel::bench

#define TORVEL_BENCHMARK(name)                                                                        \
  static void TorvelBenchmark_##name(::torvel::bench::Table& table);                                  \
  [[maybe_unused]] static const bool torvelBenchmarkRegistered_##name =                               \
      ::torvel::bench::Register(#name, &TorvelBenchmark_##name);                                      \
  static void TorvelBenchmark_##name(::torvel::bench::Table& table)
