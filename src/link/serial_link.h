#pragma once
// CSerialLink: the only way the system talks to the receiver. One serial device, raw 8 data bits, 1 stop bit,
// the chosen parity (checking on exactly when it is not none), no flow control, DTR and RTS off.
//
// Results: true or false, a byte count, or for a wait what ended it (WaitResult). Nothing throws and nothing
// is printed here; callers word their own messages.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace torvel {

// The serial driver's parity codes.
enum ParityCode : int { kParityNone = 0, kParityOdd = 1, kParityEven = 2, kParityMark = 3, kParitySpace = 4 };

// Sees every byte that crosses the line (torvel-cli's --trace). Called on the thread that talks to the port.
class LinkTrace {
 public:
  virtual ~LinkTrace() = default;
  virtual void Sent(const uint8_t* data, int n) = 0;
  virtual void Received(const uint8_t* data, int n) = 0;
};

// What ended a wait for input.
enum class WaitResult {
  Data,     // everything asked for has arrived
  Timeout,  // the wait's budget ran out first (or the link is closed)
  Stopped,  // a stop request ended it
  Gone,     // the device has gone away: nothing more will ever come
  Silent,   // the receiver sent no byte for the silence limit while the reply was due
};

// Told while a reply wait hears nothing: a front end shows how long the receiver has been silent.
class SilenceWatch {
 public:
  virtual ~SilenceWatch() = default;
  // seconds: how long no byte has come, in whole seconds of the protocol's clock, once it reaches
  // kSilenceNoticeAfter and then at every further second; 0 when a byte ends a silence that was told.
  virtual void Silent(int seconds) = 0;
};

// The silence a reply wait puts up with before it ends with WaitResult::Silent, unless the wait's own budget
// ends it first. 0 turns the limit off: every wait keeps its whole budget.
constexpr int kDefaultSilenceLimitSeconds = 60;
// From this much silence on, the watch is told (a user should see that the program is waiting, and for what).
constexpr int kSilenceNoticeAfterSeconds = 5;

class SerialPort;  // the platform backend: serial_posix.cpp or serial_win32.cpp

class CSerialLink {
 public:
  CSerialLink();
  ~CSerialLink();
  CSerialLink(const CSerialLink&) = delete;
  CSerialLink& operator=(const CSerialLink&) = delete;

  // True when the port is open afterwards. On an open link returns true at once and keeps the earlier
  // settings. device: a path such as /dev/ttyUSB0 or a pseudo-terminal; on Windows "COMn".
  bool Open(const std::string& device, int baudRate, int parity);
  void Close();
  bool IsOpen() const;

  // Bytes written, 0..n; each byte may take up to 50 ms. 0 on a closed link.
  int Write(const uint8_t* data, int n);
  // Bytes read, never more than are queued and never blocking; 0 when nothing waits or the link is closed.
  int Read(uint8_t* buffer, int n);
  // True when every byte came back as its echo; stops at the first missing or wrong echo (later bytes
  // unsent).
  bool SendEchoedTimed(const uint8_t* data, int n, int tries);
  bool SendEchoedTimed(const std::string& text, int tries);
  // Data when one read returned exactly n bytes within the given tries (about 5 us each, waited in poll()).
  WaitResult ReadRetry(uint8_t* buffer, int n, int tries);
  // Data when n bytes were gathered within ms milliseconds (passes of up to 10 ms; a pass ends when input
  // comes). Silent when the silence limit passed without a byte first. got, when given, receives how many
  // bytes came (so a caller can tell a reply that never began from one that stopped short).
  WaitResult ReadWait(uint8_t* buffer, int n, int ms, int* got = nullptr);
  // Reads pieces of pieceSize bytes until a read returns nothing: discards stale input.
  void Drain(int pieceSize);

  // True when the device of the last Open has gone away (unplugged, or its other end closed), also after the
  // link has been closed; false again after the next good Open. Once gone, Write and Read return 0,
  // ReadRetry and ReadWait Gone and SendEchoedTimed false at once. Safe from any thread.
  bool DeviceGone() const;

  // Why the last Open failed, in the operating system's words; empty after a good Open.
  std::string LastOpenError() const;
  // errno (POSIX) or GetLastError() (Windows) of the last failed Open, 0 after a good one.
  int LastOpenErrorCode() const;
  // The last Open failed because there is no such device (not plugged in, or gone), not for another reason
  // (permission, in use).
  bool LastOpenFoundNoDevice() const { return lastOpenFoundNoDevice_; }

  void SetTrace(LinkTrace* trace);

  // The silence limit in seconds (0: off); kDefaultSilenceLimitSeconds until set.
  void SetSilenceLimit(int seconds);
  int SilenceLimit() const;
  // Told about the silences of reply waits; null: nobody. Called on the thread that waits.
  void SetSilenceWatch(SilenceWatch* watch);
  // True once a reply wait has ended by the silence limit; false again after the next Open or ClearSilent.
  bool ReceiverSilent() const;
  void ClearSilent();

  // A stop request (the backup's Cancel, Ctrl-C) ends any wait at once: from then on Write and Read return 0,
  // ReadRetry and ReadWait Stopped, SendEchoedTimed false, without touching the line, until ClearStop.
  void RequestStop();
  void ClearStop();
  bool StopRequested() const;

 private:
  class SilenceClock;
  std::shared_ptr<SerialPort> Port() const;
  WaitResult GatherWithin(uint8_t* buffer, int n, int ms, int& got);

  // Shared so that a Close or RequestStop from the front end's thread never frees the device under a wait
  // that is still running on the worker: the wait keeps its own reference until it returns.
  std::shared_ptr<SerialPort> port_;
  mutable std::mutex portMutex_;  // guards port_ itself, never held across I/O
  LinkTrace* trace_ = nullptr;
  int silenceLimitSeconds_ = kDefaultSilenceLimitSeconds;
  SilenceWatch* silenceWatch_ = nullptr;
  std::atomic<bool> silent_{false};
  std::atomic<bool> stop_{false};
  mutable std::atomic<bool> gone_{false};  // the port of the last Open went away; outlives Close
  std::string lastOpenError_;
  int lastOpenErrorCode_ = 0;
  bool lastOpenFoundNoDevice_ = false;
};

}  // namespace torvel
