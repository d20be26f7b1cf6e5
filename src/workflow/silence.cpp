/*
 * Registers as the link's silence watch for its lifetime and passes each reported silence to the
 * frontend as a Waiting status line.
 */
#include "workflow/silence.h"

namespace torvel {

std::string NoAnswerText(int seconds) {
  return "No answer from the receiver for " + std::to_string(seconds) + " s";
}

std::string StoppedAnsweringText(int limitSeconds) {
  return "The receiver stopped answering (no byte for " + std::to_string(limitSeconds) + " s).";
}

SilenceNotices::SilenceNotices(CSerialLink& link, Frontend& ui) : link_(link), ui_(ui) {
  link_.SetSilenceWatch(this);
}

SilenceNotices::~SilenceNotices() { link_.SetSilenceWatch(nullptr); }

void SilenceNotices::Silent(int seconds) {
  // A count of zero or less sends an empty text, which clears the waiting line.
  ui_.OnStatus(StatusKind::Waiting, seconds > 0 ? NoAnswerText(seconds) : std::string());
}

}  // namespace torvel
