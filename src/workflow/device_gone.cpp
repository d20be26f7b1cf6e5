/*
 * Gives a failed road its closing status line from the link's state; other outcomes pass through
 * unreported.
 */
#include "workflow/device_gone.h"

#include "workflow/silence.h"

namespace torvel {

std::string DeviceGoneText(const std::string& device) {
  return "The serial device " + device + " is gone (unplugged?)";
}

Outcome NoteLinkFailure(const Session& session, Frontend& ui, Outcome outcome) {
  if (outcome != Outcome::Failed) return outcome;
  // Checked before silence, so a device that vanished is reported only as gone.
  if (session.link.DeviceGone()) {
    ui.OnStatus(StatusKind::Failure, DeviceGoneText(session.port.device));
    return Outcome::Gone;
  }
  if (session.link.ReceiverSilent()) {
    ui.OnStatus(StatusKind::Failure, StoppedAnsweringText(session.link.SilenceLimit()));
  }
  return outcome;
}

}  // namespace torvel
