#include "protocol/handshake.h"

#include <string>

#include "link/time_source.h"

namespace torvel {

namespace {

constexpr char kTestCommand[] = "comtest 10\r";
constexpr char kRebootCommand[] = "reboot\r";
static_assert(sizeof(kTestPattern) - 1 == 10, "the pattern's length is the 10 of \"comtest 10\"");

// Echo waits in tries (about 5 us each): 0.5 s for the test command, 0.25 s for the pattern, which follows a
// command the receiver has just taken.
constexpr int kLongEchoTries = 100000;
constexpr int kShortEchoTries = 50000;
constexpr int kRetryPauseMs = 100;  // after the lone "\r" of a failed try
constexpr int kDrainPiece = 50;
constexpr int kFailedTriesAllowed = kProbeTries - 1;

constexpr char kTestingText[] = "Test serial port ";

}  // namespace

bool Handshake(CSerialLink& link, int pauseMs) {
  link.Drain(kDrainPiece);
  if (!link.SendEchoedTimed(kTestCommand, kLongEchoTries)) return false;
  SleepMs(pauseMs);
  return link.SendEchoedTimed(kTestPattern, kShortEchoTries);
}

bool RepeatHandshake(CSerialLink& link, int pauseMs, const std::function<void()>& onRetry) {
  int failed = 0;
  for (;;) {
    if (Handshake(link, pauseMs)) return true;
    // A stop request (the backup's Cancel) or a device that has gone ends the probe here rather than after
    // 21 futile tries.
    if (link.StopRequested() || link.DeviceGone()) return false;
    // A lone "\r" ends whatever half-command the receiver may hold; its echo goes with the next drain.
    const uint8_t carriageReturn = '\r';
    link.Write(&carriageReturn, 1);
    SleepMs(kRetryPauseMs);
    if (++failed > kFailedTriesAllowed) return false;
    if (onRetry) onRetry();
  }
}

bool ProbeReceiver(CSerialLink& link, const PortSettings& port, Frontend& ui) {
  if (!link.Open(port.device, port.baudRate, port.parity)) {
    ui.OnStatus(StatusKind::Failure, kOpenPortFailedText);
    return false;
  }
  std::string status = kTestingText;
  ui.OnStatus(StatusKind::Step, status);
  const bool found = RepeatHandshake(link, kHandshakePauseMs, [&] { ui.OnStatus(StatusKind::Step, status += "."); });
  if (!found) ui.OnStatus(StatusKind::Failure, kProbeFailedText);
  return found;
}

bool Reboot(CSerialLink& link, RebootPace pace) {
  if (!link.IsOpen()) return false;
  link.Drain(kDrainPiece);
  SleepMs(pace.pauseMs);
  const bool sent = link.SendEchoedTimed(kRebootCommand, pace.echoTries);
  link.Close();
  return sent;
}

}  // namespace torvel
