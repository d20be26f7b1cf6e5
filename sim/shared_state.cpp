/*
 * Log stamping and the receiver's power state, shared by the serving thread and the Simulator's
 * control calls. SwitchOff records when power returns; Answering turns a due switch-on into the
 * boot loader and counts it in switchOns.
 */
#include "sim/shared_state.h"

#include <chrono>
#include <cstdio>

namespace torvel::sim {

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point kStartOfTime = Clock::now();

}  // namespace

void SharedState::Log(const std::string& line) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kStartOfTime).count();
  char stamp[32];
  // For 83042 ms since start the stamp reads "[    83.042] ".
  std::snprintf(stamp, sizeof stamp, "[%6lld.%03lld] ", static_cast<long long>(ms / 1000),
                static_cast<long long>(ms % 1000));
  const std::string text = stamp + line;
  {
    // Only the append is locked; printing to stderr happens outside it.
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(text);
  }
  if (logToStderr) std::fprintf(stderr, "torvel-sim %s\n", text.c_str());
}

bool SharedState::Answering() {
  bool switchedOn = false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // With onAt at max() this never passes, so the receiver stays off until SwitchOn.
    if (power == Power::Off && Clock::now() >= onAt) {
      power = Power::BootLoader;
      ++switchOns;
      switchedOn = true;
    }
    // Firmware answers false here. Log is called only after the lock is released, because Log
    // takes the same non-recursive mutex.
    if (!switchedOn) return power == Power::BootLoader;
  }
  Log("switched on: in the boot loader");
  return true;
}

void SharedState::SwitchOff(Clock::time_point on) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    power = Power::Off;
    onAt = on;
  }
  Log("switched off: hears and answers nothing");
}

void SharedState::RunFirmware() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    power = Power::Firmware;
  }
  Log("running the firmware: the boot loader answers no more");
}

void SharedState::SwitchOn() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    power = Power::BootLoader;
    // Back at max(), so no pending timed switch-on remains.
    onAt = Clock::time_point::max();
    ++switchOns;
  }
  Log("switched on: in the boot loader");
}

int SharedState::SwitchOns() const {
  std::lock_guard<std::mutex> lock(mutex);
  return switchOns;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace torvel::sim
