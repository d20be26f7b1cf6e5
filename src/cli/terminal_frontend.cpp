#include "cli/terminal_frontend.h"

namespace torvel::cli {

namespace {

constexpr int kStatusTag = 0;   // the console's tag of the status line while it is unfinished
constexpr int kWaitingTag = 1;  // the same for the line that tells how long the receiver has been silent

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

TerminalFrontend::TerminalFrontend(Console& console, ProgressDisplay& progress)
    : console_(console), progress_(progress) {}

const char* TerminalFrontend::StepLine(Step step) {
  switch (step) {
    case Step::BackupOpeningPort: return "Opening the serial port";
    case Step::BackupPortOpen: return "Serial port open";
    case Step::BackupTestingPort: return "Testing the serial port";
    case Step::BackupReceiverFound: return "Receiver answered";
    case Step::BackupReadingFlash: return "Reading the flash";
    case Step::BackupFileWritten: return "Flash read and written to the file";
    case Step::BackupFinishing: return "Finishing";
    case Step::BackupComplete: return "Backup complete";
    // The dump's own bar names these phases.
    case Step::DownloadSavingCopy:
    case Step::DownloadReadingBack: return nullptr;
  }
  return nullptr;
}

void TerminalFrontend::SetEvents(RunEvents* events) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_ = events;
}

void TerminalFrontend::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  status_.clear();
  waiting_.clear();
  progress_.Reset();
}

void TerminalFrontend::ShowMessage(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_ != nullptr) events_->Message(message);
  if (message.kind == MessageKind::Notice) {
    console_.Line(Stream::Out, message.text);
    return;
  }
  // A caption that only names the box's kind ("Error") adds nothing on a terminal; one that says what went
  // wrong (over the last percentage as its text) comes first.
  if (message.captionIsHeadline && !message.caption.empty()) console_.Line(Stream::Err, message.caption);
  if (!message.text.empty()) console_.Line(Stream::Err, message.text);
}

void TerminalFrontend::OnStep(Step step) {
  if (const char* line = StepLine(step)) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_ != nullptr) events_->Status(StatusKind::Step, line);
    console_.Line(Stream::Out, line);
  }
}

void TerminalFrontend::OnStatus(StatusKind kind, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_ != nullptr) events_->Status(kind, text);
  if (kind == StatusKind::Waiting) {
    ShowWaiting(text);
    return;
  }
  const std::string before = status_;
  status_ = text;
  if (text.empty()) return;
  if (kind == StatusKind::Failure) {
    console_.Line(Stream::Err, text);
    return;
  }
  // A status that only grows (a dot per failed probe try) continues its line instead of repeating it.
  if (console_.OpenTag() == kStatusTag && !before.empty() && text.size() > before.size() &&
      StartsWith(text, before)) {
    console_.Append(text.substr(before.size()));
    return;
  }
  console_.Open(kStatusTag, text);
}

void TerminalFrontend::ShowWaiting(const std::string& text) {
  // A terminal counts the seconds in place and wipes the line when the receiver answers again; a log gets
  // the first notice of each silence only, not a line a second.
  if (console_.Live()) {
    if (!text.empty() || console_.OpenTag() == kWaitingTag) console_.Redraw(kWaitingTag, text);
  } else if (!text.empty() && waiting_.empty()) {
    console_.Line(Stream::Out, text);
  }
  waiting_ = text;
}

void TerminalFrontend::OnProgress(const Progress& progress) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (events_ != nullptr) events_->Progress(progress);
  progress_.Update(progress);
}

}  // namespace torvel::cli
