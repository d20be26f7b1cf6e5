/*
 * One process-wide atomic divisor scales every pause: SleepMs and ScaledTime read it, and
 * SetTimeSpeedup replaces it.
 */
#include "link/time_source.h"

#include <atomic>
#include <thread>

namespace torvel {

namespace {
std::atomic<unsigned> speedup{1};
}

// Zero becomes 1, so ScaledTime never divides by zero.
void SetTimeSpeedup(unsigned factor) { speedup = factor == 0 ? 1 : factor; }

unsigned TimeSpeedup() { return speedup; }

std::chrono::microseconds ScaledTime(std::chrono::microseconds d) { return d / speedup.load(); }

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(ScaledTime(std::chrono::milliseconds(ms)));
}

}  // namespace torvel
