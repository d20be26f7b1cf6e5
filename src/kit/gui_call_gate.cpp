#include "kit/gui_call_gate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace torvel::gui {

namespace {
bool OnGuiThread() {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}
}  // namespace

std::shared_ptr<GuiCallGate> GuiCallGate::Create() { return std::shared_ptr<GuiCallGate>(new GuiCallGate()); }

GuiCallGate::GuiCallGate() : context_(new QObject()) {}

GuiCallGate::~GuiCallGate() {
  // The last owner may be a worker thread: the context is deleted where it lives.
  context_->deleteLater();
}

bool GuiCallGate::Run(const std::function<void()>& call) {
  if (OnGuiThread()) {
    if (IsClosed()) return false;
    call();
    return true;
  }
  auto finished = std::make_shared<bool>(false);
  std::weak_ptr<GuiCallGate> weak = shared_from_this();
  std::unique_lock<std::mutex> lock(mutex_);
  if (closed_) return false;
  // Posted under the lock, so that Close cannot come between the check and the post.
  QMetaObject::invokeMethod(
      context_,
      [weak, call, finished] {
        const std::shared_ptr<GuiCallGate> gate = weak.lock();
        if (!gate || gate->IsClosed()) return;
        call();
        std::lock_guard<std::mutex> done(gate->mutex_);
        *finished = true;
        gate->done_.notify_all();
      },
      Qt::QueuedConnection);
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
