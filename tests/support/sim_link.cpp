/*
 * Starts the simulator, fills in the session's port, then opens the link on the simulator's
 * device. Each failure records a reason with a prefix and returns, which leaves Ok() false.
 */
#include "support/sim_link.h"

namespace torvel::test {

SimLink::SimLink(sim::Options options, int baudRate, int parity) : sim_(std::move(options)) {
  if (!sim_.Start(&error_)) {
    error_ = "simulator: " + error_;
    return;
  }
  session_.port.device = sim_.DevicePath();
  session_.port.baudRate = baudRate;
  session_.port.parity = parity;
  if (!session_.link.Open(sim_.DevicePath(), baudRate, parity)) {
    error_ = "link on " + sim_.DevicePath() + ": " + session_.link.LastOpenError();
    return;
  }
  ok_ = true;
}

SimLink::~SimLink() {
  session_.link.Close();
  sim_.Stop();
}

}  // namespace torvel::test
