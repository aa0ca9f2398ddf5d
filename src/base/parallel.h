// Work shared out over threads side by side: items taken from a shared
// counter, or the sectors of the universe cut into ranges, on the run's one
// pool of threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace covescope {

// Below this many sectors a pass runs in the calling thread: starting threads
// would cost more than they save.
constexpr std::uint32_t PARALLEL_PASS_MINIMUM = 4096;

// The run's one pool of worker threads. They are started when first asked
// for (never before the map workers are forked: a process forks only while it
// has one thread) and wait between jobs for the rest of the run, so that a
// run starts each of its threads once, however many passes share their work
// out. A job is one function that several threads run side by side, each
// taking its share from a shared counter until none is left.
//
// A job ends when the threads that joined it are done: a thread that wakes
// only after the caller's own share has taken the last item never joins, so
// a pool thread the system is slow to schedule (on a loaded machine) delays
// nothing. Jobs run one at a time, from one thread.
class WorkerPool {
 public:
  // The pool of the run.
  static WorkerPool& instance();

  // Runs job() in the calling thread and in up to helpers pool threads side
  // by side, and returns once every thread that joined is done. The pool
  // threads must not throw. Without helpers (or with none that can be
  // started), job() runs in the calling thread alone.
  void run(unsigned helpers, const std::function<void()>& job);

  // The same, without the calling thread: up to helpers pool threads join
  // job() while the caller goes on; finish() waits for those that joined and
  // keeps others from joining. One such job at a time, ended by finish().
  // The result is how many threads may join: 0 when none could be started.
  unsigned start(unsigned helpers, const std::function<void()>& job);
  void finish();

 private:
  WorkerPool() = default;
  void serve();
  // Starts pool threads until there are count; fewer when the system refuses.
  void grow(unsigned count);

  std::mutex lock_;
  std::condition_variable wake_;                // a job is waiting for helpers
  std::condition_variable done_;                // the last helper inside has left
  const std::function<void()>* job_ = nullptr;  // guarded by lock_
  unsigned wanted_ = 0;                         // helpers the job may still take in (guarded)
  unsigned inside_ = 0;                         // helpers running the job (guarded)
  std::vector<std::thread> threads_;
};

// Runs work() in `threads` threads side by side, the calling thread one of
// them (the others from the pool), and returns when all that joined are
// done. work must take its share from a shared counter until none is left,
// so that a thread that never joins leaves its share to the others. An
// exception from the calling thread's work is passed on once the others are
// done; the others must not throw.
template <class Work>
void runSharedWork(unsigned threads, const Work& work) {
  if (threads <= 1) {
    work();
    return;
  }
  const std::function<void()> job = [&work] { work(); };
  WorkerPool::instance().run(threads - 1, job);
}

// Runs body(first, last) over the sectors 1..n in `threads` threads side by
// side. The sectors are cut into a few ranges per thread, taken in turn from a
// shared counter, so that a thread held up (by the system, or by a costly
// range) delays the end by one small range only. The body must touch nothing
// that another range writes.
template <class Body>
void forSectorRanges(std::uint32_t n, unsigned threads, const Body& body) {
  if (threads <= 1 || n < PARALLEL_PASS_MINIMUM) {
    body(1, n);
    return;
  }
  constexpr unsigned RANGES_PER_THREAD = 4;
  const std::uint32_t step = (n + threads * RANGES_PER_THREAD - 1) / (threads * RANGES_PER_THREAD);
  const std::uint32_t ranges = (n + step - 1) / step;
  std::atomic<std::uint32_t> next{0};
  runSharedWork(std::min<std::uint32_t>(threads, ranges), [&] {
    for (std::uint32_t i = next.fetch_add(1); i < ranges; i = next.fetch_add(1)) {
      const std::uint32_t first = 1 + i * step;
      body(first, std::min(first + step - 1, n));
    }
  });
}

}  // namespace covescope
