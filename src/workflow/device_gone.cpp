#include "workflow/device_gone.h"

namespace torvel {

std::string DeviceGoneText(const std::string& device) {
  return "The serial device " + device + " is gone (unplugged?)";
}

Outcome NoteDeviceGone(const Session& session, Frontend& ui, Outcome outcome) {
  if (outcome != Outcome::Failed || !session.link.DeviceGone()) return outcome;
  ui.OnStatus(StatusKind::Failure, DeviceGoneText(session.port.device));
  return Outcome::Gone;
}

}  // namespace torvel
