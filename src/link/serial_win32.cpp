// The serial backend on Windows: overlapped I/O on "\\.\COMn". Reads take only what ClearCommError says is
// queued, so they complete at once; every wait ends on its own event or on the stop event. An operation
// that does not complete in time is cancelled and waited for before returning, so it can neither write into
// a buffer its caller has released nor complete into the record of the next operation.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <utility>

#include "link/serial_port.h"

namespace torvel {

namespace {

using std::chrono::microseconds;

// The driver's queues: room for ten 1024-byte blocks with their framing either way.
constexpr DWORD kQueueBytes = 10000;
// A write the driver holds longer than this fails; Write's own bound of 50 ms a byte comes first for short
// writes.
constexpr DWORD kWriteTotalTimeoutMs = 5000;
// A read of bytes already queued completes at once; this only guards against a driver that says otherwise.
constexpr microseconds kReadGuard = std::chrono::milliseconds(2000);

// Rounded up, so that a wait of a few microseconds still yields the processor instead of spinning.
DWORD Millis(microseconds d) {
  if (d <= microseconds(0)) return 0;
  const long long ms = (d.count() + 999) / 1000;
  return static_cast<DWORD>(std::min<long long>(ms, INFINITE - 1));
}

std::string SystemMessage(DWORD code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                 text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message;
}

// Closes a handle on every way out unless it is handed on.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~OwnedHandle() {
    if (h_) CloseHandle(h_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE release() { return std::exchange(h_, nullptr); }

 private:
  HANDLE h_;
};

// The errors a serial device gives once it has gone (a USB adapter pulled out): removed, not ready, access
// denied on a handle that was opened fine, a command the vanished driver no longer knows.
bool MeansGone(DWORD code) {
  return code == ERROR_DEVICE_REMOVED || code == ERROR_NOT_READY || code == ERROR_ACCESS_DENIED ||
         code == ERROR_BAD_COMMAND;
}

HANDLE ManualResetEvent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

class Win32SerialPort final : public SerialPort {
 public:
  Win32SerialPort(HANDLE device, HANDLE readEvent, HANDLE writeEvent, HANDLE waitEvent, HANDLE stopEvent)
      : device_(device), readEvent_(readEvent), writeEvent_(writeEvent), waitEvent_(waitEvent),
        stopEvent_(stopEvent) {}

  ~Win32SerialPort() override {
    CloseHandle(readEvent_);
    CloseHandle(writeEvent_);
    CloseHandle(waitEvent_);
    CloseHandle(stopEvent_);
    CloseHandle(device_);
  }

  int Write(const uint8_t* data, int n, microseconds limit) override {
    if (n <= 0 || gone_) return 0;
    OVERLAPPED record{};
    record.hEvent = writeEvent_;
    DWORD written = 0;
    if (WriteFile(device_, data, static_cast<DWORD>(n), &written, &record)) return static_cast<int>(written);
    if (!Pending()) return 0;
    return Complete(record, limit);
  }

  int BytesWaiting() override {
    if (gone_) return 0;
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(device_, &errors, &status)) {  // also clears framing, parity, overrun
      NoteFailure(GetLastError());
      return 0;
    }
    return static_cast<int>(std::min<DWORD>(status.cbInQue, INT_MAX));
  }

  int ReadQueued(uint8_t* buffer, int n) override {
    if (n <= 0 || gone_) return 0;
    OVERLAPPED record{};
    record.hEvent = readEvent_;
    DWORD got = 0;
    if (ReadFile(device_, buffer, static_cast<DWORD>(n), &got, &record)) return static_cast<int>(got);
    if (!Pending()) return 0;
    return Complete(record, kReadGuard);
  }

  bool Gone() const override { return gone_; }

  bool WaitReadable(microseconds timeout) override {
    if (Stopped() || gone_) return false;
    if (BytesWaiting() > 0) return true;
    if (gone_) return false;
    OVERLAPPED record{};
    record.hEvent = waitEvent_;
    DWORD events = 0;
    if (!WaitCommEvent(device_, &events, &record)) {
      if (!Pending()) {
        if (gone_) return false;
        // No character events on this driver: wait the time out, still ending at once on a stop.
        WaitForSingleObject(stopEvent_, Millis(timeout));
        return !Stopped() && BytesWaiting() > 0;
      }
      // A byte that came between the check above and the start of the wait raised no event: look again.
      if (BytesWaiting() == 0) {
        const HANDLE handles[2] = {waitEvent_, stopEvent_};
        WaitForMultipleObjects(2, handles, FALSE, Millis(timeout));
      }
      DWORD ignored = 0;
      if (!HasOverlappedIoCompleted(&record)) CancelIoEx(device_, &record);
      if (!GetOverlappedResult(device_, &record, &ignored, TRUE)) NoteFailure(GetLastError());
    }
    return !Stopped() && BytesWaiting() > 0;
  }

  void Interrupt() override { SetEvent(stopEvent_); }
  void ClearInterrupt() override { ResetEvent(stopEvent_); }

 private:
  bool Stopped() const { return WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0; }

  void NoteFailure(DWORD code) {
    if (MeansGone(code)) gone_ = true;
  }
  // After a failed ReadFile, WriteFile or WaitCommEvent: true when it goes on in the background; otherwise
  // the failure has been noted.
  bool Pending() {
    const DWORD code = GetLastError();
    if (code == ERROR_IO_PENDING) return true;
    NoteFailure(code);
    return false;
  }

  // Waits for a pending operation up to limit (or a stop). One that has not completed by then is cancelled
  // and waited for: only then may the record and the caller's buffer go.
  int Complete(OVERLAPPED& record, microseconds limit) {
    const HANDLE handles[2] = {record.hEvent, stopEvent_};
    DWORD count = 0;
    if (WaitForMultipleObjects(2, handles, FALSE, Millis(limit)) == WAIT_OBJECT_0) {
      if (GetOverlappedResult(device_, &record, &count, FALSE)) return static_cast<int>(count);
      NoteFailure(GetLastError());
      return 0;
    }
    CancelIoEx(device_, &record);
    // Completed before the cancel took: its bytes are real and are counted.
    if (GetOverlappedResult(device_, &record, &count, TRUE)) return static_cast<int>(count);
    NoteFailure(GetLastError());  // a cancelled operation says ERROR_OPERATION_ABORTED, which is not noted
    return 0;
  }

  HANDLE device_;
  HANDLE readEvent_;
  HANDLE writeEvent_;
  HANDLE waitEvent_;
  HANDLE stopEvent_;
  std::atomic<bool> gone_{false};  // set on the worker's thread, read from any
};

std::unique_ptr<SerialPort> Fail(PortOpenError& error, DWORD code) {
  error.code = static_cast<int>(code);
  error.text = SystemMessage(code);
  // A port name that names no device now (a USB adapter unplugged).
  error.noDevice = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DEVICE_REMOVED;
  return nullptr;
}

}  // namespace

std::unique_ptr<SerialPort> OpenSerialPort(const std::string& device, int baudRate, int parity,
                                           PortOpenError& error) {
  if (baudRate <= 0 || parity < NOPARITY || parity > SPACEPARITY) return Fail(error, ERROR_INVALID_PARAMETER);
  // "COM10" and above open only through the device namespace; it is harmless for COM1..COM9.
  const std::string prefix = "\\\\.\\";
  const std::string path = device.compare(0, prefix.size(), prefix) == 0 ? device : prefix + device;
  OwnedHandle handle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0 /* exclusive */, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr));
  if (!handle.get()) return Fail(error, GetLastError());

  // A read returns at once with whatever is queued; a write may take the driver 5 s in all.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = kWriteTotalTimeoutMs;
  SetCommTimeouts(handle.get(), &timeouts);

  OwnedHandle readEvent(ManualResetEvent());
  OwnedHandle writeEvent(ManualResetEvent());
  OwnedHandle waitEvent(ManualResetEvent());
  OwnedHandle stopEvent(ManualResetEvent());
  if (!readEvent.get() || !writeEvent.get() || !waitEvent.get() || !stopEvent.get()) {
    return Fail(error, GetLastError());
  }

  // From a zeroed block, not from the port's current state: one stop bit, no CTS/DSR flow control, DTR and
  // RTS held off, no DSR sensitivity, no XON/XOFF flow control, no error, EOF or event characters, no abort
  // on error.
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = static_cast<DWORD>(baudRate);
  dcb.ByteSize = 8;
  dcb.Parity = static_cast<BYTE>(parity);
  dcb.fParity = parity != NOPARITY ? TRUE : FALSE;
  dcb.fBinary = TRUE;
  // SetCommState refuses a block whose XON and XOFF characters are equal (serial.sys answers
  // IOCTL_SERIAL_SET_CHARS with an invalid parameter), zero included. With fOutX and fInX off they are never
  // sent or acted on, so the usual DC1/DC3 only let the call through.
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!SetCommState(handle.get(), &dcb) || !SetupComm(handle.get(), kQueueBytes, kQueueBytes)) {
    return Fail(error, GetLastError());
  }
  // Lets WaitReadable sleep until a character comes; without it the waits fall back to their time-outs.
  SetCommMask(handle.get(), EV_RXCHAR);

  return std::make_unique<Win32SerialPort>(handle.release(), readEvent.release(), writeEvent.release(),
                                           waitEvent.release(), stopEvent.release());
}

}  // namespace torvel
