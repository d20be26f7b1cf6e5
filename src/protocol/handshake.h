#pragma once
// Finding the receiver's boot loader: "comtest 10\r" and a 10-byte test pattern, each byte echoed; and the
// reboot that ends a session with it.
#include <functional>

#include "frontend/frontend.h"
#include "link/port_settings.h"
#include "link/serial_link.h"

namespace torvel {

constexpr char kTestPattern[] = "TorvelPing";  // 10 printable characters, the same in every handshake
constexpr int kProbeTries = 21;

// The pause between the test command's last echo and the pattern: the connect and download roads give the
// receiver 100 ms, the backup sends the pattern at once.
constexpr int kHandshakePauseMs = 100;
constexpr int kBackupHandshakePauseMs = 0;

// Drain, "comtest 10\r", pauseMs, the pattern. True when every byte came back as its echo.
bool Handshake(CSerialLink& link, int pauseMs);

// Up to 21 handshakes of Handshake(link, pauseMs); after each failed one a lone "\r" (not echoed) and
// 100 ms. onRetry runs after each failed try that another try follows. A stop request or a device that has gone
// ends the tries at once.
bool RepeatHandshake(CSerialLink& link, int pauseMs, const std::function<void()>& onRetry = {});

// The status texts of the connect road's probe.
constexpr char kOpenPortFailedText[] = "Open Serail Port Failed";
constexpr char kProbeFailedText[] = "serial port probe error!";

// The connect road's probe: opens the link with port, then repeats the handshake, reporting its progress as
// status lines ("Open Serail Port Failed", "Test serial port " and a dot per failed try, "serial port probe
// error!"). The link stays open whatever the result.
bool ProbeReceiver(CSerialLink& link, const PortSettings& port, Frontend& ui);

// How a session with the boot loader ends: drain, a pause, "reboot\r" with echo waits of echoTries polls a
// byte, close.
struct RebootPace {
  int pauseMs;
  int echoTries;
};
constexpr RebootPace kRebootAfterDownload{100, 100000};
constexpr RebootPace kRebootAfterBackup{0, 50000};

// True when "reboot\r" came back as its echo. The link is closed afterwards either way.
bool Reboot(CSerialLink& link, RebootPace pace);

}  // namespace torvel
