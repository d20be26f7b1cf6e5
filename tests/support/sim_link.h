#pragma once
// A virtual receiver with the real serial link open on it: starts a sim::Simulator with the given options
// and opens a CSerialLink on its pseudo-terminal at 115200 baud, even parity (the port page's defaults).
//
//   test::SimLink s(options);
//   ASSERT_TRUE(s.Ok()) << s.Error();
//   ConnectWorker(session, s.Link(), ui);
//   EXPECT_EQ(s.Sim().Handshakes(), 1) << s.Sim().Log();
#include <string>

#include "link/serial_link.h"
#include "sim/simulator.h"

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
  CSerialLink& Link() { return link_; }
  const std::string& Device() const { return sim_.DevicePath(); }

 private:
  sim::Simulator sim_;
  CSerialLink link_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace torvel::test
