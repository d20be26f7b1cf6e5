#include "cli/station.h"

#include <algorithm>
#include <chrono>

#include "link/time_source.h"
#include "protocol/handshake.h"

namespace torvel::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The probe's own pace after a failed try: a lone "\r", then this pause (the probe's 100 ms).
constexpr int kRetryPauseMs = 100;
// A missing device is looked for again this often: about as often as a silent probe tries, which costs a
// handshake's echo wait of 0.5 s and the pause.
constexpr int kMissingPauseMs = 600;
// A receiver that still answers after its run is asked again this often: it is in no hurry.
constexpr int kStillThereMs = 500;
constexpr int kPauseSliceMs = 50;  // a pause ends this soon after a stop request

// Sleeps ms (scaled as every pause of the protocol) unless a stop request comes first. False when it came.
bool Pause(const CSerialLink& link, int ms) {
  for (int left = ms; left > 0; left -= kPauseSliceMs) {
    if (link.StopRequested()) return false;
    SleepMs(std::min(left, kPauseSliceMs));
  }
  return !link.StopRequested();
}

bool Open(CSerialLink& link, const PortSettings& port) {
  return link.IsOpen() || link.Open(port.device, port.baudRate, port.parity);
}

}  // namespace

StationWait WaitForReceiver(CSerialLink& link, const PortSettings& port, const StationSay& say) {
  bool toldWaiting = false;
  bool toldGone = false;
  for (;;) {
    if (link.StopRequested()) return StationWait::Stopped;
    if (!Open(link, port)) {
      if (!link.LastOpenFoundNoDevice()) return StationWait::Failed;
      if (!toldGone) say(port.device + " is gone; waiting for it");
      toldGone = true;
      if (!Pause(link, kMissingPauseMs)) return StationWait::Stopped;
      continue;
    }
    toldGone = false;
    if (Handshake(link, kHandshakePauseMs)) return StationWait::Done;
    if (link.StopRequested()) return StationWait::Stopped;
    if (link.DeviceGone()) {
      link.Close();  // opened again until it is back
      continue;
    }
    // As the probe between its tries: a lone "\r" ends whatever half-command the receiver may hold.
    const uint8_t carriageReturn = '\r';
    link.Write(&carriageReturn, 1);
    if (!toldWaiting) say("Waiting for a receiver on " + port.device + " ...");
    toldWaiting = true;
    if (!Pause(link, kRetryPauseMs)) return StationWait::Stopped;
  }
}

StationWait WaitUntilLeft(CSerialLink& link, const PortSettings& port, const StationSay& say) {
  const Clock::time_point tellAt = Clock::now() + ScaledTime(std::chrono::milliseconds(kSwitchOffAfterMs));
  bool told = false;
  for (;;) {
    if (link.StopRequested()) return StationWait::Stopped;
    if (!Open(link, port)) {
      if (!link.LastOpenFoundNoDevice()) return StationWait::Failed;
      return StationWait::Done;  // the device itself went (unplugged with its receiver)
    }
    if (!Handshake(link, kHandshakePauseMs)) {
      if (link.StopRequested()) return StationWait::Stopped;
      link.Close();
      return StationWait::Done;
    }
    if (!told && Clock::now() >= tellAt) {
      say("Switch the receiver on " + port.device + " off");
      told = true;
    }
    if (!Pause(link, kStillThereMs)) return StationWait::Stopped;
  }
}

}  // namespace torvel::cli
