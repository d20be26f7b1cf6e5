/*
 * Implements the gate with one mutex guarding closed_ and one condition variable, signalled by a
 * finished call or by Close.
 */
#include "kit/gui_call_gate.h"

#include "kit/window_thread.h"

namespace torvel::gui {

std::shared_ptr<GuiCallGate> GuiCallGate::Create() { return std::shared_ptr<GuiCallGate>(new GuiCallGate()); }

bool GuiCallGate::Run(const std::function<void()>& call) {
  // On the window thread the call runs at once, because posting it and waiting would block the
  // very thread that must run it.
  if (OnWindowThread()) {
    if (IsClosed()) return false;
    call();
    return true;
  }
  auto finished = std::make_shared<bool>(false);
  // The posted call holds only a weak reference, so it does nothing if the gate is gone before it
  // runs.
  std::weak_ptr<GuiCallGate> weak = shared_from_this();
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return false;
  // Posted under the lock, so that Close cannot come between the check and the post.
  PostToWindowThread([weak, call, finished] {
    const std::shared_ptr<GuiCallGate> gate = weak.lock();
    if (!gate || gate->IsClosed()) return;
    call();
    std::lock_guard<std::mutex> done(gate->mutex_);
    *finished = true;
    gate->done_.notify_all();
  });
  // Wakes on a finish or a close. After a close the result is false even while the call may still
  // be running.
  done_.wait(lock, [&] { return *finished || closed_; });
  return *finished;
}

void GuiCallGate::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  done_.notify_all();
}

bool GuiCallGate::IsClosed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

}  // namespace torvel::gui
