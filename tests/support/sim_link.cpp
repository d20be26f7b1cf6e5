#include "support/sim_link.h"

namespace torvel::test {

SimLink::SimLink(sim::Options options, int baudRate, int parity) : sim_(std::move(options)) {
  if (!sim_.Start(&error_)) {
    error_ = "simulator: " + error_;
    return;
  }
  if (link_.Open(sim_.DevicePath(), baudRate, parity) != 1) {
    error_ = "link on " + sim_.DevicePath() + ": " + link_.LastOpenError();
    return;
  }
  ok_ = true;
}

SimLink::~SimLink() {
  link_.Close();
  sim_.Stop();
}

}  // namespace torvel::test
