/*
 * Each Start moves the previous thread into the new one, which joins it before running its job;
 * running_, guarded by the mutex, counts jobs not yet ended.
 */
#include "kit/worker_chain.h"

namespace torvel::gui {

WorkerChain::~WorkerChain() { Join(); }

void WorkerChain::Start(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++running_;
  last_ = std::thread([this, previous = std::move(last_), job = std::move(job)]() mutable {
    if (previous.joinable()) previous.join();
    job();
    std::lock_guard<std::mutex> done(mutex_);
    --running_;
  });
}

void WorkerChain::Join() {
  std::thread last;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // It is joined outside the lock, because each ending job takes that lock to count itself down.
    last = std::move(last_);
  }
  if (last.joinable()) last.join();
}

bool WorkerChain::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ > 0;
}

}  // namespace torvel::gui
