/*
 * Tells whether the caller runs on the Qt application's thread (false before that object exists)
 * and queues calls to run there through its event loop.
 */
#include "kit/window_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace torvel::gui {

bool OnWindowThread() {
  return QCoreApplication::instance() != nullptr && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void PostToWindowThread(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

}  // namespace torvel::gui
