#pragma once
// The roads' common ending when the serial device went away under them.
#include "frontend/frontend.h"
#include "workflow/roads.h"
#include "workflow/session.h"

namespace torvel {

// A road that failed while its device went away: reports DeviceGoneText as a failure status line and
// returns Outcome::Gone. Any other outcome is returned as it is, with nothing reported.
Outcome NoteDeviceGone(const Session& session, Frontend& ui, Outcome outcome);

}  // namespace torvel
