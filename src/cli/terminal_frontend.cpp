#include "cli/terminal_frontend.h"

#include <array>

namespace torvel::cli {

namespace {

// The percentages beside the bars: the progress display shows them with the bar.
bool IsPercentText(ControlId id) {
  return id == kIdRamPercent || id == kIdBurnPercent || id == kIdDumpPercent;
}

bool StartsWith(const std::string& text, const std::string& head) {
  return text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

}  // namespace

TerminalFrontend::TerminalFrontend(Console& console, ProgressDisplay& progress)
    : console_(console), progress_(progress) {}

bool TerminalFrontend::IsFailureStatus(const std::string& text) {
  static const std::array<const char*, 5> kFailures = {"Open Serail Port Failed", "serial port probe error!",
                                                        "Set Start Address Failed!", "Download Failed!",
                                                        "Burn Flash Failed!"};
  for (const char* failure : kFailures) {
    if (text == failure) return true;
  }
  return false;
}

bool TerminalFrontend::IsNotice(const Message& message) { return StartsWith(message.text, "Slave: "); }

const char* TerminalFrontend::ChecklistLine(ControlId id) {
  switch (id) {
    case kIdOpenPortLabel: return "Opening the serial port";
    case kIdOpenPortDone: return "Serial port open";
    case kIdTestPortLabel: return "Testing the serial port";
    case kIdTestPortDone: return "Receiver answered";
    case kIdLoadLabel: return "Reading the flash";
    case kIdLoadDone: return "Flash read and written to the file";
    case kIdSaveLabel: return "Finishing";
    case kIdSaveDone: return "Backup complete";
    default: return nullptr;
  }
}

void TerminalFrontend::ShowMessage(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (IsNotice(message)) {
    console_.Line(Stream::Out, message.text);
    return;
  }
  // A window's own box may carry its meaning in the caption ("Burn Error: Read flag error!" with the last
  // percentage as its text); the plain captions "Error" and "Warning" add nothing on a terminal.
  if (message.owner != BoxOwner::Application && !message.caption.empty() && message.caption != "Error" &&
      message.caption != "Warning") {
    console_.Line(Stream::Err, message.caption);
  }
  if (!message.text.empty()) console_.Line(Stream::Err, message.text);
}

void TerminalFrontend::SetText(ControlId id, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string& previous = texts_[id];
  const std::string before = previous;
  previous = text;
  if (IsPercentText(id) || text.empty()) return;
  if (IsFailureStatus(text)) {
    console_.Line(Stream::Err, text);
    return;
  }
  // A status that only grows (a dot per failed probe try) continues its line instead of repeating it.
  if (console_.OpenTag() == id && !before.empty() && text.size() > before.size() && StartsWith(text, before)) {
    console_.Append(text.substr(before.size()));
    return;
  }
  console_.Open(id, text);
}

std::string TerminalFrontend::GetText(ControlId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = texts_.find(id);
  return found == texts_.end() ? std::string() : found->second;
}

void TerminalFrontend::SetVisible(ControlId id, bool visible) {
  if (!visible) return;
  if (const char* line = ChecklistLine(id)) {
    std::lock_guard<std::mutex> lock(mutex_);
    console_.Line(Stream::Out, line);
  }
}

void TerminalFrontend::SetEnabled(ControlId, bool) {}

void TerminalFrontend::SetProgress(ControlId id, int percent) {
  if (!ProgressDisplay::IsBar(id)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  progress_.Update(id, percent);
}

void TerminalFrontend::SetTitle(const std::string& title) {
  std::lock_guard<std::mutex> lock(mutex_);
  title_ = title;
  console_.Line(Stream::Out, title);
}

std::string TerminalFrontend::Title() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return title_;
}

}  // namespace torvel::cli
