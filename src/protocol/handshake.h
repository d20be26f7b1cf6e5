#pragma once
// Finding the receiver's boot loader: "comtest 10\r" and a 10-byte test pattern, each byte echoed; and the
// reboot that ends a session with it.
#include <functional>
#include <mutex>

#include "frontend/frontend.h"
#include "link/port_settings.h"
#include "link/serial_link.h"

namespace torvel {

constexpr char kTestPattern[] = "TorvelPing";  // 10 printable characters, the same in every handshake
constexpr int kProbeTries = 21;

// The wizard's form: command, 100 ms, pattern; csLink held from after the drain until the pattern's echo.
int Handshake(CSerialLink& link, std::mutex& csLink);
// The backup's form: the pattern goes out right after the command's last echo.
int HandshakeBackup(CSerialLink& link, std::mutex& csLink);

// Up to 21 handshakes; after each failed one a lone "\r" (not echoed) and 100 ms. onRetry runs after each
// failed try that another try follows. 1 when a handshake succeeded.
int RepeatHandshake(CSerialLink& link, const std::function<int()>& handshake,
                    const std::function<void()>& onRetry = {});

// The connect road's probe: opens the link with port, then repeats Handshake, writing its progress into
// status line 1001 ("Open Serail Port Failed", "Test serial port " and a dot per failed try,
// "serial port probe error!"). The link stays open whatever the result.
int ProbeReceiver(CSerialLink& link, std::mutex& csLink, const PortSettings& port, Frontend& ui);

// Drain, 100 ms, "reboot\r" (100000 polls an echo), close. Returns the send's result.
int Reboot(CSerialLink& link);
// Drain, "reboot\r" at once (50000 polls an echo), close.
int RebootBackup(CSerialLink& link);

}  // namespace torvel
