#include "support/recording_frontend.h"

#include <algorithm>

namespace torvel::test {

namespace {
RecordingFrontend::Event MakeEvent(RecordingFrontend::Event::Kind kind, int id, std::string text, int value) {
  RecordingFrontend::Event e;
  e.kind = kind;
  e.id = id;
  e.text = std::move(text);
  e.value = value;
  return e;
}
}  // namespace

void RecordingFrontend::ShowMessage(const Message& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  Event e = MakeEvent(Event::kMessage, 0, message.text, 0);
  e.message = message;
  events_.push_back(e);
}

void RecordingFrontend::SetText(ControlId id, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_[id] = text;
  events_.push_back(MakeEvent(Event::kText, id, text, 0));
}

std::string RecordingFrontend::GetText(ControlId id) { return Text(id); }

void RecordingFrontend::SetVisible(ControlId id, bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(MakeEvent(Event::kVisible, id, {}, visible ? 1 : 0));
}

void RecordingFrontend::SetEnabled(ControlId id, bool enabled) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(MakeEvent(Event::kEnabled, id, {}, enabled ? 1 : 0));
}

void RecordingFrontend::SetProgress(ControlId id, int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(MakeEvent(Event::kProgress, id, {}, percent));
}

void RecordingFrontend::SetTitle(const std::string& title) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(MakeEvent(Event::kTitle, 0, title, 0));
}

std::vector<RecordingFrontend::Event> RecordingFrontend::Events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<Message> RecordingFrontend::Messages() const {
  std::vector<Message> out;
  for (const auto& e : Events())
    if (e.kind == Event::kMessage) out.push_back(e.message);
  return out;
}

std::vector<std::string> RecordingFrontend::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& m : Messages()) out.push_back(m.text);
  return out;
}

std::vector<std::string> RecordingFrontend::TextsOf(ControlId id) const {
  std::vector<std::string> out;
  for (const auto& e : Events())
    if (e.kind == Event::kText && e.id == id) out.push_back(e.text);
  return out;
}

std::string RecordingFrontend::Text(ControlId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = texts_.find(id);
  return it == texts_.end() ? std::string() : it->second;
}

int RecordingFrontend::Progress(ControlId id) const {
  auto all = ProgressOf(id);
  return all.empty() ? -1 : all.back();
}

std::vector<int> RecordingFrontend::ProgressOf(ControlId id) const {
  std::vector<int> out;
  for (const auto& e : Events())
    if (e.kind == Event::kProgress && e.id == id) out.push_back(e.value);
  return out;
}

bool RecordingFrontend::Visible(ControlId id) const {
  bool visible = false;
  for (const auto& e : Events())
    if (e.kind == Event::kVisible && e.id == id) visible = e.value != 0;
  return visible;
}

std::string RecordingFrontend::Title() const {
  std::string title;
  for (const auto& e : Events())
    if (e.kind == Event::kTitle) title = e.text;
  return title;
}

std::vector<int> RecordingFrontend::ShownOrder() const {
  std::vector<int> order;
  for (const auto& e : Events())
    if (e.kind == Event::kVisible && e.value && std::find(order.begin(), order.end(), e.id) == order.end())
      order.push_back(e.id);
  return order;
}

}  // namespace torvel::test
