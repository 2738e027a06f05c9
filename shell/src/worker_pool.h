#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane {

// A fixed set of threads for asynchronous commands, so that no command blocks
// the window's thread. Jobs still queued when the pool is destroyed are dropped.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned thread_count);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  // A plain flag under the mutex rather than the threads' stop tokens: the
  // stop-token wait of condition_variable_any hung now and then under Wine.
  bool stopping_ = false;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::jthread> threads_;
};

}  // namespace corvane
