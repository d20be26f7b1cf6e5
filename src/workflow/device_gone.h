#pragma once
// The roads' common ending when the line failed under them: the serial device went away, or the receiver
// stopped answering.
#include "frontend/frontend.h"
#include "workflow/roads.h"
#include "workflow/session.h"

namespace torvel {

// A road that failed while its device went away: reports DeviceGoneText as a failure status line and
// returns Outcome::Gone. A road that failed because the receiver stopped answering: reports
// StoppedAnsweringText with the link's limit as a failure status line and returns Outcome::Failed. Any other
// outcome is returned as it is, with nothing reported.
Outcome NoteLinkFailure(const Session& session, Frontend& ui, Outcome outcome);

}  // namespace torvel
