#include "search/bubble_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/parallel.h"
#include "base/platform.h"
#include "search/candidate_growth.h"
#include "search/search_graph.h"
#include "search/search_progress.h"

namespace covescope {

namespace {

// Entrances a worker takes at a time: small enough that the counter and the
// space key stay responsive and the load stays even across workers, large
// enough that taking one costs nothing next to searching it.
constexpr std::uint32_t ENTRANCES_PER_CHUNK = 32;
// How often the merging thread looks at the keyboard while it waits.
constexpr auto KEY_POLL_INTERVAL = std::chrono::milliseconds(10);
// The time-critical class yields the processor once every this many entrances.
constexpr std::uint32_t SLEEP_EVERY_ENTRANCES = 100;

// What one search runs with, fixed before it starts.
struct RunOptions {
  GrowthRules rules;
  bool quiet = false;
  bool sleepEvery100 = false;
  std::chrono::microseconds aloneFor{0};
};

// Hands bubbles to the store itself; the first one it refuses ends the search
// with the store-full message.
class StoreSink final : public BubbleSink {
 public:
  explicit StoreSink(BubbleStore& store) : store_(store) {}
  bool take(Bubble&& b) override {
    if (!addBubble(store_, std::move(b))) {
      printStoreFull(store_.capacity);
      return false;
    }
    return true;
  }

 private:
  BubbleStore& store_;
};

// Notes entrance e as searched (its search is about to begin).
void noteEntrance(ProspectOutcome& outcome, std::uint32_t e) {
  outcome.entrancesSearched = e;
  outcome.lastEntrance = static_cast<std::uint16_t>(e);
}

// Searches entrances first.. in the calling thread, straight into the store,
// polling the keyboard at each entrance. It stops after the first entrance
// that ends a multiple of `step` entrances at or past `until` (never, when
// until is the time_point's maximum); the result is the next entrance to
// search, or 0 when the search has ended (outcome.end says how; COMPLETE
// once every entrance is done).
std::uint32_t prospectHere(Worker& w, const RunOptions& o, BubbleStore& store,
                           KeyboardPolling& keyboard, ProspectOutcome& outcome, std::uint32_t first,
                           std::uint32_t step, std::chrono::steady_clock::time_point until) {
  const std::uint32_t count = w.graph.sectorCount;
  StoreSink sink(store);
  for (std::uint32_t e = first; e <= count; ++e) {
    if (o.sleepEvery100 && e % SLEEP_EVERY_ENTRANCES == 0) {
      sleepOneMillisecond();
    }
    if (keyboard.spacePressed()) {
      outcome.end = ProspectOutcome::End::SPACE_BAR;
      return 0;
    }
    showEntranceCount(o.quiet, count, e);
    noteEntrance(outcome, e);
    if (!prospectEntrance(w, static_cast<std::uint16_t>(e), sink)) {
      outcome.end = ProspectOutcome::End::STORE_FULL;
      return 0;
    }
    if (e % step == 0 && e < count && std::chrono::steady_clock::now() >= until) {
      return e + 1;
    }
  }
  if (!o.quiet) {
    showCount(count);
  }
  return 0;
}

ProspectOutcome prospectInOneThread(const Universe& universe, const SearchGraph& graph,
                                    const RunOptions& o, BubbleStore& store) {
  ProspectOutcome outcome;
  KeyboardPolling keyboard;
  Worker w(universe, graph, o.rules);
  TwoWayForest forest;
  if (o.rules.maxEntrances == 1) {
    forest = buildTwoWayForest(graph, 1);
    w.forest = &forest;
  }
  prospectHere(w, o, store, keyboard, outcome, 1, 1, std::chrono::steady_clock::time_point::max());
  return outcome;
}

// The bubbles of one chunk of consecutive entrances, in storing order.
struct ChunkResult {
  std::vector<Bubble> bubbles;
  // ends[i]: bubbles.size() once the chunk's i-th entrance was done. Fewer
  // entries than the chunk has entrances when the search stopped inside it.
  std::vector<std::size_t> ends;
  bool done = false;  // guarded by ParallelSearch::lock
};

struct ParallelSearch {
  ParallelSearch(const Universe& u, const SearchGraph& g, const RunOptions& o,
                 std::uint32_t storeCapacity)
      : universe(u),
        graph(g),
        options(o),
        storeCapacity(storeCapacity),
        chunkCount((g.sectorCount + ENTRANCES_PER_CHUNK - 1) / ENTRANCES_PER_CHUNK),
        chunks(chunkCount),
        lastUsefulEntrance(g.sectorCount) {}

  const Universe& universe;
  const SearchGraph& graph;
  const RunOptions& options;
  std::uint32_t storeCapacity = 0;
  std::uint32_t chunkCount = 0;
  std::vector<ChunkResult> chunks;
  std::atomic<std::uint32_t> nextChunk{0};
  // No entrance starts once set: the space key, a full store, lost memory.
  std::atomic<bool> stop{false};
  // Entrances above this need not run: one entrance at or below it alone
  // yields more bubbles than the store can take, so the store fills by then.
  std::atomic<std::uint32_t> lastUsefulEntrance{0};
  std::atomic<bool> outOfMemory{false};
  // None until it is built: a worker that starts before it walks every
  // growth in full, and takes it up at its next chunk.
  std::atomic<const TwoWayForest*> forest{nullptr};
  std::mutex lock;
  std::condition_variable chunkDone;
  // The chunk the merging thread waits for (guarded by lock); only its end
  // wakes that thread, so most chunks finish without a wake-up.
  std::uint32_t awaited = 0;
};

void lowerLastUseful(std::atomic<std::uint32_t>& last, std::uint32_t e) {
  std::uint32_t current = last.load();
  while (e < current && !last.compare_exchange_weak(current, e)) {
  }
}

// Keeps one entrance's bubbles in its chunk. An entrance that alone yields more
// than the store can take ends there: the store fills by then, so neither the
// rest of it nor any later entrance needs to run.
class ChunkSink final : public BubbleSink {
 public:
  ChunkSink(ParallelSearch& ps, ChunkResult& result, std::uint32_t entrance)
      : ps_(ps), result_(result), entrance_(entrance) {}
  bool take(Bubble&& b) override {
    result_.bubbles.push_back(std::move(b));
    if (++produced_ > ps_.storeCapacity) {
      lowerLastUseful(ps_.lastUsefulEntrance, entrance_);
      return false;
    }
    return true;
  }

 private:
  ParallelSearch& ps_;
  ChunkResult& result_;
  std::uint32_t entrance_;
  std::uint64_t produced_ = 0;
};

// Under the lock, so that the merging thread cannot miss it between testing
// its wait condition and starting to wait.
void noteOutOfMemory(ParallelSearch& ps) {
  std::lock_guard<std::mutex> guard(ps.lock);
  ps.outOfMemory = true;
  ps.stop = true;
}

// Searches chunk c into its result and marks it done.
void runChunk(ParallelSearch& ps, Worker& w, std::uint32_t c) {
  const RunOptions& o = ps.options;
  ChunkResult& result = ps.chunks[c];
  const std::uint32_t first = c * ENTRANCES_PER_CHUNK + 1;
  const std::uint32_t last = std::min(first + ENTRANCES_PER_CHUNK - 1, ps.graph.sectorCount);
  try {
    for (std::uint32_t e = first; e <= last; ++e) {
      if (ps.stop.load(std::memory_order_relaxed) || e > ps.lastUsefulEntrance.load()) {
        break;
      }
      if (o.sleepEvery100 && e % SLEEP_EVERY_ENTRANCES == 0) {
        sleepOneMillisecond();
      }
      ChunkSink sink(ps, result, e);
      prospectEntrance(w, static_cast<std::uint16_t>(e), sink);
      result.ends.push_back(result.bubbles.size());
    }
  } catch (const std::bad_alloc&) {
    noteOutOfMemory(ps);
  }
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(ps.lock);
    result.done = true;
    wake = c == ps.awaited || ps.outOfMemory;
  }
  if (wake) {
    ps.chunkDone.notify_one();
  }
}

void runWorker(ParallelSearch& ps) {
  try {
    Worker w(ps.universe, ps.graph, ps.options.rules);
    for (std::uint32_t c = ps.nextChunk.fetch_add(1); c < ps.chunkCount;
         c = ps.nextChunk.fetch_add(1)) {
      w.forest = ps.forest.load(std::memory_order_acquire);
      runChunk(ps, w, c);
    }
  } catch (const std::bad_alloc&) {
    // The worker's own buffers: the chunks it never took stay undone.
    noteOutOfMemory(ps);
    ps.chunkDone.notify_all();
  }
}

// Moves chunk c's bubbles into the store entrance by entrance, showing the
// counter and noting each entrance in outcome as a one-thread run does before
// each entrance. False when the search ends here: the store refused a bubble
// (outcome's end says so) or the chunk was cut short.
bool mergeChunk(ParallelSearch& ps, std::uint32_t c, BubbleStore& store, ProspectOutcome& outcome) {
  ChunkResult& result = ps.chunks[c];
  const std::uint32_t first = c * ENTRANCES_PER_CHUNK + 1;
  const std::uint32_t length =
      std::min(first + ENTRANCES_PER_CHUNK - 1, ps.graph.sectorCount) - first + 1;
  std::size_t next = 0;
  for (std::size_t i = 0; i < result.ends.size(); ++i) {
    const std::uint32_t e = first + static_cast<std::uint32_t>(i);
    showEntranceCount(ps.options.quiet, ps.graph.sectorCount, e);
    noteEntrance(outcome, e);
    for (; next < result.ends[i]; ++next) {
      if (!addBubble(store, std::move(result.bubbles[next]))) {
        printStoreFull(store.capacity);
        outcome.end = ProspectOutcome::End::STORE_FULL;
        return false;
      }
    }
  }
  const bool complete = result.ends.size() == length;
  result.bubbles = std::vector<Bubble>();
  return complete;
}

ProspectOutcome prospectInThreads(const Universe& universe, const SearchGraph& graph,
                                  const RunOptions& o, BubbleStore& store, unsigned threads) {
  ProspectOutcome outcome;
  KeyboardPolling keyboard;
  // A space already waiting ends the search before its first entrance, as it
  // does in one thread.
  if (keyboard.spacePressed()) {
    outcome.end = ProspectOutcome::End::SPACE_BAR;
    return outcome;
  }
  // The forest spares most growth walks of a search with one entrance, and
  // its walk is one long chain of memory fetches that one thread alone can
  // make. In a large universe the workers start without it: this thread
  // builds it while they search, and they take it up as soon as it is there.
  // It only proves growths too big, so what they store is the same either
  // way. In a small one it is built first; the workers may never start.
  const bool needForest = o.rules.maxEntrances == 1;
  const bool forestBeside = needForest && graph.sectorCount >= PARALLEL_PASS_MINIMUM;
  TwoWayForest forest;
  if (needForest && !forestBeside) {
    forest = buildTwoWayForest(graph, threads);
  }
  if (!forestBeside) {
    markPhaseTime("two-way forest");
  }
  // This thread searches alone first, as one thread does: a search that ends
  // within aloneFor (most searches of a small universe) wakes no other
  // thread, which would cost more than the search. A longer one is handed to
  // the workers at the end of a chunk, so that they take up whole chunks and
  // the merge goes on from there in the same order. With the forest built
  // beside them the workers take every chunk from the first.
  Worker own(universe, graph, o.rules);
  own.forest = needForest && !forestBeside ? &forest : nullptr;
  // From PARALLEL_PASS_MINIMUM sectors on the passes before the search have
  // started the pool's threads already, and waking them costs this thread
  // next to nothing: they are asked for at once.
  const std::chrono::microseconds alone =
      graph.sectorCount >= PARALLEL_PASS_MINIMUM ? std::chrono::microseconds(0) : o.aloneFor;
  const std::uint32_t next =
      forestBeside ? 1
                   : prospectHere(own, o, store, keyboard, outcome, 1, ENTRANCES_PER_CHUNK,
                                  std::chrono::steady_clock::now() + alone);
  if (next == 0) {
    return outcome;
  }
  const std::uint32_t firstChunk = (next - 1) / ENTRANCES_PER_CHUNK;
  ParallelSearch ps(universe, graph, o, store.capacity);
  if (needForest && !forestBeside) {
    ps.forest = &forest;
  }
  ps.nextChunk = firstChunk;
  ps.awaited = firstChunk;
  const unsigned workerCount =
      std::min<unsigned>(threads - 1, std::max<std::uint32_t>(ps.chunkCount - firstChunk, 1));
  // The workers come from the run's pool; this thread searches beside them
  // and merges what they all find.
  WorkerPool& pool = WorkerPool::instance();
  const std::function<void()> work = [&ps] { runWorker(ps); };
  bool started = false;
  auto joinAll = [&] {
    ps.stop = true;
    if (started) {
      pool.finish();
      started = false;
    }
  };
  bool finished = false;
  try {
    started = true;
    const unsigned joining = pool.start(workerCount, work);
    if (forestBeside) {
      forest = buildTwoWayForest(graph, 1);
      ps.forest.store(&forest, std::memory_order_release);
      own.forest = &forest;
      markPhaseTime("two-way forest");
    }
    if (joining == 0) {
      // No thread could be started: this one does the work, then merges.
      joinAll();
      ps.stop = false;
      runWorker(ps);
    }

    std::uint32_t c = firstChunk;
    bool interrupted = false;
    for (; c < ps.chunkCount; ++c) {
      // Until chunk c is done this thread searches chunks too: woken pool
      // threads may take milliseconds to run on a busy machine, and the
      // search would wait for them.
      for (;;) {
        {
          std::lock_guard<std::mutex> guard(ps.lock);
          ps.awaited = c;
          if (ps.chunks[c].done || ps.outOfMemory) {
            break;
          }
        }
        const std::uint32_t taken = ps.nextChunk.fetch_add(1);
        if (taken >= ps.chunkCount) {
          break;
        }
        runChunk(ps, own, taken);
      }
      {
        std::unique_lock<std::mutex> guard(ps.lock);
        ps.awaited = c;
        while (!ps.chunks[c].done && !ps.outOfMemory) {
          if (keyboard.active) {
            ps.chunkDone.wait_for(guard, KEY_POLL_INTERVAL);
            guard.unlock();
            interrupted = keyboard.spacePressed();
            guard.lock();
            if (interrupted) {
              break;
            }
          } else {
            ps.chunkDone.wait(guard);
          }
        }
      }
      if (interrupted || ps.outOfMemory) {
        break;
      }
      if (!mergeChunk(ps, c, store, outcome)) {
        break;
      }
      // Once the last entrance is merged the search is over, as in one thread,
      // where no key is read after it.
      if (c + 1 < ps.chunkCount && keyboard.spacePressed()) {
        ++c;
        interrupted = true;
        break;
      }
    }
    finished = c == ps.chunkCount;
    joinAll();
    if (ps.outOfMemory) {
      reportOutOfMemory();
    }
    if (interrupted) {
      // What finished before the key is kept, up to the first entrance that
      // did not.
      outcome.end = ProspectOutcome::End::SPACE_BAR;
      for (; c < ps.chunkCount && ps.chunks[c].done && mergeChunk(ps, c, store, outcome); ++c) {
      }
      return outcome;
    }
  } catch (...) {
    joinAll();
    throw;
  }
  if (finished && !o.quiet) {
    showCount(graph.sectorCount);
  }
  return outcome;
}

}  // namespace

ProspectOutcome prospectBubbles(const Universe& universe, BubbleStore& potentialBubbles,
                                const SearchOptions& options) {
  try {
    RunOptions run;
    run.rules = growthRules(options);
    run.quiet = options.quiet;
    run.sleepEvery100 = options.sleepEvery100;
    run.aloneFor = options.aloneFor;
    const unsigned threads = options.threads == 0 ? availableProcessors() : options.threads;
    const SearchGraph graph =
        buildSearchGraph(universe, options.avoidUnexplored, threads, run.rules.maxEntrances == 1);
    markPhaseTime("search graph");
    if (threads <= 1) {
      return prospectInOneThread(universe, graph, run, potentialBubbles);
    }
    return prospectInThreads(universe, graph, run, potentialBubbles, threads);
  } catch (const std::bad_alloc&) {
    reportOutOfMemory();
  }
}

}  // namespace covescope
