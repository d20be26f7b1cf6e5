#pragma once
// Runs a worker's call into the windows on the user-interface thread and makes the worker wait for it.
//
// Closing the gate (on the user-interface thread: Cancel, or the wizard going away) releases every worker
// that waits in Run and turns every later call into nothing, so the user-interface thread never has to wait
// for a worker that itself waits for the user-interface thread. A call that was queued before the close and
// runs after it does nothing either.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace torvel::gui {

class GuiCallGate : public std::enable_shared_from_this<GuiCallGate> {
 public:
  // Create on the user-interface thread.
  static std::shared_ptr<GuiCallGate> Create();
  GuiCallGate(const GuiCallGate&) = delete;
  GuiCallGate& operator=(const GuiCallGate&) = delete;

  // Runs call on the user-interface thread: at once when already there, otherwise queued there while the
  // caller waits. call must own what it uses (copies, not references to the caller's stack): after a close
  // the caller goes on while a call already running finishes. False when the gate was closed and call did
  // not run to its end for the caller.
  bool Run(const std::function<void()>& call);

  // User-interface thread only.
  void Close();
  bool IsClosed() const;

 private:
  GuiCallGate() = default;

  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool closed_ = false;
};

}  // namespace torvel::gui
