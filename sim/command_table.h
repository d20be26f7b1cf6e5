#pragma once
// Command mode: command lines read and echoed byte by byte, each handed at its "\r" to the handler its
// command word names.
#include <functional>

#include "sim/session.h"

namespace torvel::sim {

// Serves until the simulator stops. ready runs once it is about to wait for its first byte.
void Serve(Session& s, const std::function<void()>& ready);

}  // namespace torvel::sim
