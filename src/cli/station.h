#pragma once
// The waits of a flashing station (--wait, --repeat) on one port. Nothing but the probe ("comtest 10" and its
// pattern, the lone "\r" after a failed try, at the probe's own pace) is ever sent while waiting, so a
// receiver's running firmware sees only what the wizard's probe would send it.
#include <functional>
#include <string>

#include "link/port_settings.h"
#include "link/serial_link.h"

namespace torvel::cli {

// What ended a wait.
enum class StationWait {
  Done,     // the awaited change came: a receiver answers, or the one before has left
  Stopped,  // a stop request (Ctrl-C)
  Failed,   // the port cannot be opened for another reason than a missing device; the link tells why
};

// Tells a station's own lines ("Waiting for a receiver on DEVICE ...").
using StationSay = std::function<void(const std::string& text)>;

// Probes until a receiver answers; the link is then open for the run. Says "Waiting for a receiver on DEVICE
// ..." once after the first try nobody answered, and "DEVICE is gone; waiting for it" once each time the
// device disappears (an adapter unplugged), which is then opened again until it is back.
StationWait WaitForReceiver(CSerialLink& link, const PortSettings& port, const StationSay& say);

// After a run: probes until the receiver stops answering (rebooted into its firmware, switched off, or the
// device gone); says "Switch the receiver on DEVICE off" once if it still answers after kSwitchOffAfterMs.
// The link is closed afterwards.
StationWait WaitUntilLeft(CSerialLink& link, const PortSettings& port, const StationSay& say);

constexpr int kSwitchOffAfterMs = 3000;

}  // namespace torvel::cli
