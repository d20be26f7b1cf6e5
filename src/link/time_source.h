#pragma once
// Every pause of the protocol and every reply wait goes through here, so a test can make a 500-second
// time-out path run in half a second. Production never changes the speed-up.
#include <chrono>

namespace torvel {

// Divides every pause and wait by factor (>= 1). Tests only.
void SetTimeSpeedup(unsigned factor);
unsigned TimeSpeedup();

// A duration as it is really waited: d / speed-up.
std::chrono::microseconds ScaledTime(std::chrono::microseconds d);

// Sleeps ms milliseconds (scaled).
void SleepMs(int ms);

}  // namespace torvel
