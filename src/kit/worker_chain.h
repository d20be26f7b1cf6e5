#pragma once
// The wizard's workers, one at a time: each job runs on a new thread that first waits for the job before it
// to end. So the user-interface thread never waits for a worker, yet a job that follows a cancelled backup
// (closing the port, or a new connect) cannot overlap with it.
#include <functional>
#include <mutex>
#include <thread>

namespace torvel::gui {

class WorkerChain {
 public:
  WorkerChain() = default;
  ~WorkerChain();  // waits for every job
  WorkerChain(const WorkerChain&) = delete;
  WorkerChain& operator=(const WorkerChain&) = delete;

  void Start(std::function<void()> job);
  // Waits until every job started so far has ended. Never call it while a job may wait for the caller.
  void Join();
  bool Busy() const;  // a job started so far has not ended yet

 private:
  mutable std::mutex mutex_;
  std::thread last_;
  int running_ = 0;
};

}  // namespace torvel::gui
