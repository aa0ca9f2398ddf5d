// Work done on a thread of its own while the caller goes on: the views of a
// search (the web page, the JSON file, the list file, the lists they are made
// from) are written side by side, each reading only what nothing changes any
// more and writing only its own stream.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "base/platform.h"

namespace covescope {

// join() waits for the work and passes on what it threw; so does nothing
// else, and the work may not outlive what it reads: the destructor waits
// too. On one processor, and when the system gives no thread, the work is
// done at once, in the caller: a thread there would only take turns with
// the caller, each switch costing both their caches, and a run never fails
// for want of one.
class SideWork {
 public:
  template <class Work>
  explicit SideWork(Work work) {
    auto guarded = [this, work = std::move(work)]() mutable {
      try {
        work();
      } catch (...) {
        error_ = std::current_exception();
      }
    };
    if (availableProcessors() <= 1) {
      guarded();
      return;
    }
    try {
      thread_ = std::thread(guarded);
    } catch (const std::system_error&) {
      guarded();
    }
  }
  ~SideWork() {
    if (thread_.joinable()) {
      thread_.join();
    }
  }
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;

  void join() {
    if (thread_.joinable()) {
      thread_.join();
    }
    if (error_) {
      std::rethrow_exception(std::exchange(error_, nullptr));
    }
  }

 private:
  std::exception_ptr error_;  // before thread_: set by the thread
  std::thread thread_;
};

}  // namespace covescope
