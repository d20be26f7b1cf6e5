#pragma once
// A front end that records everything the roads show, for assertions. Thread-safe: the roads call it from
// their worker threads.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace torvel::test {

class RecordingFrontend : public Frontend {
 public:
  struct Event {
    enum Kind { kMessage, kText, kVisible, kEnabled, kProgress, kTitle } kind = kMessage;
    int id = 0;
    std::string text;  // message text, control text or title
    int value = 0;     // progress, visible or enabled
    Message message;   // for kMessage
  };

  void ShowMessage(const Message& message) override;
  void SetText(ControlId id, const std::string& text) override;
  std::string GetText(ControlId id) override;
  void SetVisible(ControlId id, bool visible) override;
  void SetEnabled(ControlId id, bool enabled) override;
  void SetProgress(ControlId id, int percent) override;
  void SetTitle(const std::string& title) override;

  std::vector<Event> Events() const;
  std::vector<Message> Messages() const;
  std::vector<std::string> MessageTexts() const;
  // Every text a control took, in order.
  std::vector<std::string> TextsOf(ControlId id) const;
  std::string Text(ControlId id) const;  // the current one
  int Progress(ControlId id) const;      // the latest, -1 if never set
  std::vector<int> ProgressOf(ControlId id) const;
  bool Visible(ControlId id) const;      // the latest, false if never set
  std::string Title() const;
  // Ids made visible, in the order they first became visible.
  std::vector<int> ShownOrder() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
  std::map<int, std::string> texts_;
};

}  // namespace torvel::test
