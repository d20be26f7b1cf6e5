#pragma once
// The platform side of CSerialLink: one open serial device and nothing else. serial_posix.cpp (termios) and
// serial_win32.cpp (overlapped Win32 I/O) each define OpenSerialPort; the build picks one of them.
//
// Durations given here are real durations: CSerialLink has already scaled them by the time source.
// No operation ever leaves I/O pending on a buffer once it has returned.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace torvel {

struct PortOpenError {
  int code = 0;      // errno (POSIX) or GetLastError() (Windows)
  std::string text;  // the operating system's words for it
  bool noDevice = false;  // there is no such device (not plugged in, or gone), as opposed to one refused
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;  // releases the device

  // Bytes that went out within limit, 0..n. Ends early, with what went out so far, on an interrupt or when
  // the line fails (Gone() tells whether the device went away).
  virtual int Write(const uint8_t* data, int n, std::chrono::microseconds limit) = 0;
  // Bytes waiting in the driver's input queue; also clears a pending line error. 0 on failure.
  virtual int BytesWaiting() = 0;
  // Reads at most n bytes of those already queued; never blocks. 0 when none or on failure.
  virtual int ReadQueued(uint8_t* buffer, int n) = 0;
  // Waits up to timeout for input. True as soon as input is waiting; false on time-out, interrupt, or at once
  // when the device is gone.
  virtual bool WaitReadable(std::chrono::microseconds timeout) = 0;
  // True once the device has gone away (an unplugged adapter, a pulled cable on a USB bridge, a closed
  // pseudo-terminal): nothing more will ever come, and every later call returns at once. Safe from any thread.
  virtual bool Gone() const = 0;

  // Ends the current wait and every later one at once, until ClearInterrupt. Safe from any thread.
  virtual void Interrupt() = 0;
  virtual void ClearInterrupt() = 0;
};

// Opens and configures the device: raw 8 data bits, 1 stop bit, the parity code (0 none, 1 odd, 2 even,
// 3 mark, 4 space; checking on exactly when not none), no flow control, DTR and RTS off, exclusive use.
// Null with error filled in on failure; nothing stays open then.
std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, int baudRate, int parity,
                                           PortOpenError& error);

}  // namespace torvel
