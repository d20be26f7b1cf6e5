#pragma once
// A virtual receiver with a session whose real serial link is open on it: starts a sim::Simulator with the
// given options and opens the session's link on its pseudo-terminal at 115200 baud, even parity (the port
// page's defaults); the session's port names the same device and settings.
//
//   test::SimLink s(options);
//   ASSERT_TRUE(s.Ok()) << s.Error();
//   ConnectWorker(s.Session(), ui);
//   EXPECT_EQ(s.Sim().Handshakes(), 1) << s.Sim().Log();
#include <string>

#include "link/serial_link.h"
#include "sim/simulator.h"
#include "workflow/session.h"

namespace torvel::test {

class SimLink {
 public:
  explicit SimLink(sim::Options options = {}, int baudRate = 115200, int parity = kParityEven);
  ~SimLink();  // closes the link, then stops the simulator
  SimLink(const SimLink&) = delete;
  SimLink& operator=(const SimLink&) = delete;

  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }  // why the simulator or the link did not start

  sim::Simulator& Sim() { return sim_; }
  torvel::Session& Session() { return session_; }
  CSerialLink& Link() { return session_.link; }
  const std::string& Device() const { return sim_.DevicePath(); }

 private:
  sim::Simulator sim_;
  torvel::Session session_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace torvel::test
