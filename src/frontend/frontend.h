#pragma once
// What a road (connect, download, backup) and the commands below it tell the user, in the roads' own terms:
// the step a road has reached, progress per phase, status lines with their kind, and message boxes. The
// system's texts are made where the roads make them and travel inside these events, verbatim.
//
// Each front end maps the events onto its own things: the wizard onto its controls by id, torvel-cli onto
// lines and bars, the tests onto a recording. Every call may come from a worker thread; a front end that owns
// windows runs the call on its own thread and returns only when it is done (a message box returns when the
// user has closed it).
#include <cstdint>
#include <string>

namespace torvel {

enum class Icon { None, Error, Warning, Information, Exclamation };

// Who owns a message box. A window's own box (Wizard, Backup) carries an explicit caption; the
// application's box carries the program's name as its caption and only an OK button.
enum class BoxOwner { Wizard, Backup, Application };

// Whether a message reports trouble. A notice (the boot-loader versions of a matched image file) does not.
enum class MessageKind { Failure, Notice };

struct Message {
  BoxOwner owner = BoxOwner::Application;
  std::string text;
  std::string caption;  // ignored for BoxOwner::Application
  Icon icon = Icon::None;
  MessageKind kind = MessageKind::Failure;
  // The caption carries the message's own meaning ("Burn Error: Read flag error!" over the last percentage)
  // rather than only naming its kind ("Error", "Warning").
  bool captionIsHeadline = false;
};

constexpr char kCaptionError[] = "Error";

inline Message WizardBox(std::string text, std::string caption, Icon icon = Icon::None) {
  return {BoxOwner::Wizard, std::move(text), std::move(caption), icon};
}
inline Message BackupBox(std::string text, std::string caption, Icon icon = Icon::None) {
  return {BoxOwner::Backup, std::move(text), std::move(caption), icon};
}
inline Message AppBox(std::string text, Icon icon = Icon::None) {
  return {BoxOwner::Application, std::move(text), std::string(), icon};
}
// A wizard box with the caption "Error".
inline Message ErrorBox(std::string text, Icon icon = Icon::None) {
  return WizardBox(std::move(text), kCaptionError, icon);
}
// A wizard box whose caption says what went wrong.
inline Message HeadlineBox(std::string text, std::string caption) {
  Message message = WizardBox(std::move(text), std::move(caption));
  message.captionIsHeadline = true;
  return message;
}
inline Message NoticeBox(std::string text, Icon icon = Icon::None) {
  Message message = AppBox(std::move(text), icon);
  message.kind = MessageKind::Notice;
  return message;
}

// The steps a road announces as it reaches them. The backup's are its checklist; the download's name the phase
// of a check.
enum class Step {
  // The backup.
  BackupOpeningPort,   // the serial port is being opened
  BackupPortOpen,
  BackupTestingPort,   // the handshake is tried
  BackupReceiverFound,
  BackupReadingFlash,  // the dump begins; its progress follows
  BackupFileWritten,   // the flash has been read and written to the file
  BackupFinishing,
  BackupComplete,
  // The checks around a download (page 2's boxes, torvel-cli's --backup and --verify); the dump's progress
  // follows each.
  DownloadSavingCopy,   // the flash is read to be saved before anything is written
  DownloadReadingBack,  // the flash is read back after the burn, to be compared
};

// A status line: what a road is doing, or why it stopped. Failures are the roads' own failure texts; an empty
// step text clears the line. Waiting: how long the receiver has been silent while a reply is due, the same
// line told again each second (a front end draws it in place); an empty text ends the wait's line.
enum class StatusKind { Step, Failure, Notice, Waiting };

// The phases whose progress is shown.
enum class Phase { Transfer, Burn, Dump };

struct Progress {
  Phase phase = Phase::Transfer;
  int percent = 0;     // as the road shows it: integer, truncated
  uint64_t done = 0;   // bytes of the phase done so far
  uint64_t total = 0;  // bytes of the phase in all; 0 while unknown
};

// "37%": the percentage as it is shown beside a bar.
inline std::string PercentText(int percent) { return std::to_string(percent) + "%"; }

class Frontend {
 public:
  virtual ~Frontend() = default;

  // Shows a message and blocks until it has been answered (OK is the only answer the roads ask for).
  virtual void ShowMessage(const Message& message) = 0;
  virtual void OnStep(Step step) = 0;
  // A status line's whole text. A text that grows (the probe's dots) is sent whole each time.
  virtual void OnStatus(StatusKind kind, const std::string& text) = 0;
  virtual void OnProgress(const Progress& progress) = 0;
};

}  // namespace torvel
