#pragma once
// A receiver that stops answering: what a road tells while it waits, and the line it ends with.
#include <string>

#include "frontend/frontend.h"
#include "link/serial_link.h"

namespace torvel {

// "No answer from the receiver for N s": the waiting status line.
std::string NoAnswerText(int seconds);
// "The receiver stopped answering (no byte for N s).": the line a road adds when the silence limit ended it.
std::string StoppedAnsweringText(int limitSeconds);

// For as long as it lives, the link's silences are told to ui as Waiting status lines (an empty one when a
// byte ends the silence). A road sets one up for its own run; roads do not nest.
class SilenceNotices : public SilenceWatch {
 public:
  SilenceNotices(CSerialLink& link, Frontend& ui);
  ~SilenceNotices() override;
  SilenceNotices(const SilenceNotices&) = delete;
  SilenceNotices& operator=(const SilenceNotices&) = delete;

  void Silent(int seconds) override;

 private:
  CSerialLink& link_;
  Frontend& ui_;
};

}  // namespace torvel
