#include "protocol/handshake.h"

#include <string>

#include "link/time_source.h"

namespace torvel {

namespace {

constexpr char kTestCommand[] = "comtest 10\r";
constexpr char kRebootCommand[] = "reboot\r";
static_assert(sizeof(kTestPattern) - 1 == 10, "the pattern's length is the 10 of \"comtest 10\"");

// Echo waits in tries (about 5 us each): 0.5 s for the test command and the wizard's reboot, 0.25 s for the
// pattern, which follows a command the receiver has just taken, and for the backup's reboot.
constexpr int kLongEchoTries = 100000;
constexpr int kShortEchoTries = 50000;
constexpr int kPauseMs = 100;
constexpr int kDrainPiece = 50;
constexpr int kFailedTriesAllowed = kProbeTries - 1;

constexpr char kStatusOpenFailed[] = "Open Serail Port Failed";
constexpr char kStatusTesting[] = "Test serial port ";
constexpr char kStatusProbeError[] = "serial port probe error!";

// Command, pause, pattern, with csLink held from after the drain until the pattern's echo is compared.
int ExchangeTestTexts(CSerialLink& link, std::mutex& csLink, int pauseMs) {
  link.Drain(kDrainPiece);
  std::lock_guard<std::mutex> lock(csLink);
  if (!link.SendEchoedTimed(kTestCommand, kLongEchoTries)) return 0;
  SleepMs(pauseMs);
  return link.SendEchoedTimed(kTestPattern, kShortEchoTries);
}

int SendReboot(CSerialLink& link, int pauseMs, int echoTries) {
  if (!link.IsOpen()) return 0;
  link.Drain(kDrainPiece);
  SleepMs(pauseMs);
  const int sent = link.SendEchoedTimed(kRebootCommand, echoTries);
  link.Close();
  return sent;
}

}  // namespace

int Handshake(CSerialLink& link, std::mutex& csLink) { return ExchangeTestTexts(link, csLink, kPauseMs); }

int HandshakeBackup(CSerialLink& link, std::mutex& csLink) { return ExchangeTestTexts(link, csLink, 0); }

int RepeatHandshake(CSerialLink& link, const std::function<int()>& handshake, const std::function<void()>& onRetry) {
  int failed = 0;
  for (;;) {
    if (handshake()) return 1;
    // A stop request (the backup's Cancel) ends the probe here rather than after 21 futile tries.
    if (link.StopRequested()) return 0;
    // A lone "\r" ends whatever half-command the receiver may hold; its echo goes with the next drain.
    const uint8_t carriageReturn = '\r';
    link.Write(&carriageReturn, 1);
    SleepMs(kPauseMs);
    if (++failed > kFailedTriesAllowed) return 0;
    if (onRetry) onRetry();
  }
}

int ProbeReceiver(CSerialLink& link, std::mutex& csLink, const PortSettings& port, Frontend& ui) {
  if (!link.Open(port.device, port.baudRate, port.parity)) {
    ui.SetText(kIdConnectStatus2, kStatusOpenFailed);
    return 0;
  }
  ui.SetText(kIdConnectStatus2, kStatusTesting);
  const int found = RepeatHandshake(
      link, [&link, &csLink] { return Handshake(link, csLink); },
      [&ui] { ui.SetText(kIdConnectStatus2, ui.GetText(kIdConnectStatus2) + "."); });
  if (!found) ui.SetText(kIdConnectStatus2, kStatusProbeError);
  return found;
}

int Reboot(CSerialLink& link) { return SendReboot(link, kPauseMs, kLongEchoTries); }

int RebootBackup(CSerialLink& link) { return SendReboot(link, 0, kShortEchoTries); }

}  // namespace torvel
