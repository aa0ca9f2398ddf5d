#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace covescope {

namespace {

// Every item is taken exactly once, whatever the number of threads, and one
// pool serves job after job.
TEST(WorkerPool, EveryItemOnceOverManyJobs) {
  for (const unsigned threads : {1U, 2U, 5U, 16U}) {
    for (int job = 0; job < 20; ++job) {
      std::vector<std::atomic<int>> taken(1000);
      std::atomic<std::size_t> next{0};
      runSharedWork(threads, [&] {
        for (std::size_t i = next.fetch_add(1); i < taken.size(); i = next.fetch_add(1)) {
          taken[i].fetch_add(1);
        }
      });
      for (const std::atomic<int>& t : taken) {
        ASSERT_EQ(t.load(), 1) << threads << " threads";
      }
    }
  }
}

TEST(WorkerPool, SectorRangesCoverTheUniverseOnce) {
  for (const std::uint32_t n : {1U, 4095U, 4096U, 65535U}) {
    std::vector<std::uint8_t> seen(n + 1, 0);
    forSectorRanges(n, 7, [&](std::uint32_t first, std::uint32_t last) {
      for (std::uint32_t s = first; s <= last; ++s) {
        ++seen[s];
      }
    });
    EXPECT_EQ(seen[0], 0);
    for (std::uint32_t s = 1; s <= n; ++s) {
      ASSERT_EQ(seen[s], 1) << s << " of " << n;
    }
  }
}

// A job returns only once the threads that joined it are done: what they
// write is all there when the caller goes on.
TEST(WorkerPool, ReturnsOnlyWhenEveryJoinedThreadIsDone) {
  std::atomic<int> inside{0};
  std::atomic<int> finished{0};
  std::atomic<int> items{8};
  runSharedWork(4, [&] {
    while (items.fetch_sub(1) > 0) {
      inside.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      inside.fetch_sub(1);
      finished.fetch_add(1);
    }
  });
  EXPECT_EQ(inside.load(), 0);
  EXPECT_EQ(finished.load(), 8);
}

TEST(WorkerPool, CallersExceptionPassesOnAfterTheOthers) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> others{0};
  EXPECT_THROW(runSharedWork(3,
                             [&] {
                               if (std::this_thread::get_id() == caller) {
                                 throw std::runtime_error("caller");
                               }
                               others.fetch_add(1);
                             }),
               std::runtime_error);
  // The pool is still usable.
  std::atomic<int> runs{0};
  std::atomic<int> items{3};
  runSharedWork(3, [&] {
    while (items.fetch_sub(1) > 0) {
      runs.fetch_add(1);
    }
  });
  EXPECT_EQ(runs.load(), 3);
}

// A job started without the caller: the helpers run it while the caller goes
// on, and finish() waits for them.
TEST(WorkerPool, StartedJobRunsBesideTheCaller) {
  WorkerPool& pool = WorkerPool::instance();
  std::atomic<int> items{100};
  std::atomic<int> done{0};
  const std::function<void()> job = [&] {
    while (items.fetch_sub(1) > 0) {
      done.fetch_add(1);
    }
  };
  ASSERT_GT(pool.start(3, job), 0U);
  while (done.load() < 100) {
    std::this_thread::yield();
  }
  pool.finish();
  EXPECT_EQ(done.load(), 100);
}

}  // namespace

}  // namespace covescope
