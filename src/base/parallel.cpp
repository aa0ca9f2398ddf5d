#include "base/parallel.h"

#include <algorithm>

namespace covescope {

WorkerPool& WorkerPool::instance() {
  // Never destroyed: its threads wait for work until the process ends, and
  // an exit (from any thread, at any time) must not wait to join them.
  static WorkerPool* const pool = new WorkerPool();
  return *pool;
}

void WorkerPool::grow(unsigned count) {
  while (threads_.size() < count) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (...) {
      // Fewer threads than asked for still finish the work.
      return;
    }
  }
}

void WorkerPool::serve() {
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return job_ != nullptr && wanted_ > 0; });
    --wanted_;
    ++inside_;
    const std::function<void()>* job = job_;
    guard.unlock();
    (*job)();
    guard.lock();
    if (--inside_ == 0) {
      done_.notify_all();
    }
  }
}

unsigned WorkerPool::start(unsigned helpers, const std::function<void()>& job) {
  std::lock_guard<std::mutex> guard(lock_);
  grow(helpers);
  job_ = &job;
  wanted_ = std::min<unsigned>(helpers, static_cast<unsigned>(threads_.size()));
  if (wanted_ > 0) {
    wake_.notify_all();
  }
  return wanted_;
}

void WorkerPool::finish() {
  std::unique_lock<std::mutex> guard(lock_);
  wanted_ = 0;
  done_.wait(guard, [this] { return inside_ == 0; });
  job_ = nullptr;
}

void WorkerPool::run(unsigned helpers, const std::function<void()>& job) {
  start(helpers, job);
  try {
    job();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace covescope
