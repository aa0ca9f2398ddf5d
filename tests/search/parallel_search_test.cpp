// The search on several threads stores and prints exactly what it does on one,
// and the keyboard ends it the same way.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "search/bubble_search.h"
#include "search/random_universe.h"
#include "search/search_fixtures.h"
#include "support/test_support.h"

namespace covescope {

namespace {

struct SearchRun {
  std::vector<std::string> bubbles;
  std::string console;
  ProspectOutcome outcome;
};

// With more than one thread, the workers join after the calling thread has
// searched alone for aloneFor: at once by default, so that they take every chunk.
SearchRun runSearch(const Universe& u, SearchOptions options, std::uint32_t storeCapacity,
                    unsigned threads,
                    std::chrono::microseconds aloneFor = std::chrono::microseconds(0)) {
  options.threads = threads;
  options.aloneFor = aloneFor;
  SearchRun run;
  BubbleStore store = createBubbleStore(storeCapacity);
  ConsoleCapture capture;
  run.outcome = prospectBubbles(u, store, options);
  run.console = capture.text();
  run.bubbles = storeText(store);
  return run;
}

TEST(ParallelSearchTest, AnyThreadCountStoresAndPrintsTheSame) {
  const std::vector<OptionSet> sets = {
      {"defaults", {}},
      {"/min:2 /max:12", {.minSectors = 2, .maxSectors = 12}},
      {"/min:2 /max:12 /maxent:3", {.minSectors = 2, .maxSectors = 12, .maxEntrances = 3}},
      {"/min:2 /max:12 /bogus", {.minSectors = 2, .maxSectors = 12, .bogus = true}},
      {"/min:2 /max:10 /maxent:2 /tunnel /avoidunex",
       {.minSectors = 2,
        .maxSectors = 10,
        .maxEntrances = 2,
        .tunnel = true,
        .avoidUnexplored = true}},
      {"/min:2 /max:12 /maxbub:150 (fills)", {.minSectors = 2, .maxSectors = 12}, 150},
      {"/min:2 /max:12 /maxent:3 /maxbub:2 (fills at once)",
       {.minSectors = 2, .maxSectors = 12, .maxEntrances = 3},
       2},
      {"/min:2 /max:12 /pclass:3", {.minSectors = 2, .maxSectors = 12, .sleepEvery100 = true}},
  };
  setQuietConsole(false);
  // The last universe is large enough that the workers start before the
  // two-way forest is built and take it up on the way.
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const RandomUniverseShape shape{.size = static_cast<std::uint16_t>(seed <= 3 ? 3000 : 6000),
                                    .seed = seed,
                                    .pocketCount = seed <= 3 ? 300U : 600U,
                                    .maxPocketSize = 14};
    const Universe u = buildRandomUniverse(shape);
    prepareSectorCounter(shape.size);
    for (const OptionSet& set : sets) {
      const SearchRun one = runSearch(u, set.options, set.storeCapacity, 1);
      ASSERT_FALSE(one.bubbles.empty()) << set.name;
      const bool full = one.outcome.end == ProspectOutcome::End::STORE_FULL;
      ASSERT_EQ(full, one.console.find("Maximum bubbles") != std::string::npos) << set.name;
      if (std::string(set.name).find("fills") != std::string::npos) {
        ASSERT_TRUE(full) << set.name;
      }
      // Workers from the first entrance, and after a start alone that ends
      // somewhere inside the search (the merge goes on from there).
      for (const auto& [threads, alone] :
           {std::pair{2U, 0}, std::pair{8U, 0}, std::pair{8U, 300}}) {
        const SearchRun many =
            runSearch(u, set.options, set.storeCapacity, threads, std::chrono::microseconds(alone));
        const std::string where = "seed " + std::to_string(seed) + " " + set.name + ", " +
                                  std::to_string(threads) + " threads alone " +
                                  std::to_string(alone) + " us,";
        ASSERT_EQ(many.bubbles, one.bubbles) << where << " threads";
        ASSERT_EQ(many.console, one.console) << where << " threads";
        EXPECT_EQ(many.outcome.end, one.outcome.end) << where << " threads";
        EXPECT_EQ(many.outcome.entrancesSearched, one.outcome.entrancesSearched) << where;
        EXPECT_EQ(many.outcome.lastEntrance, one.outcome.lastEntrance) << where;
      }
    }
  }
}

// Standard input replaced by a pseudo-terminal whose keys the test types.
class TypedKeys {
 public:
  TypedKeys() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      return;
    }
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
      return;
    }
    // Keys readable one by one at once, as the search's own polling sets it.
    termios mode{};
    tcgetattr(slave_, &mode);
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    tcsetattr(slave_, TCSANOW, &mode);
    savedStdin_ = dup(STDIN_FILENO);
    dup2(slave_, STDIN_FILENO);
  }
  ~TypedKeys() {
    if (savedStdin_ >= 0) {
      dup2(savedStdin_, STDIN_FILENO);
      close(savedStdin_);
    }
    if (slave_ >= 0) {
      close(slave_);
    }
    if (master_ >= 0) {
      close(master_);
    }
  }
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;
  bool ready() const { return savedStdin_ >= 0; }
  // Types the keys and waits until the terminal holds them.
  void type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ASSERT_TRUE(waiting(1000));
  }
  bool waiting(int milliseconds) {
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, milliseconds) > 0;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int savedStdin_ = -1;
};

TEST(ParallelSearchTest, WaitingSpaceEndsTheSearchAndOtherKeysAreDiscarded) {
  const RandomUniverseShape shape{.size = 2000, .seed = 4, .pocketCount = 200, .maxPocketSize = 12};
  const Universe u = buildRandomUniverse(shape);
  setQuietConsole(false);
  prepareSectorCounter(shape.size);
  const SearchOptions options{.minSectors = 2, .maxSectors = 12};
  const SearchRun full = runSearch(u, options, 1024, 1);
  ASSERT_FALSE(full.bubbles.empty());
  TypedKeys keys;
  if (!keys.ready()) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  for (unsigned threads : {1U, 8U}) {
    keys.type("x?");
    const SearchRun discarded = runSearch(u, options, 1024, threads);
    EXPECT_EQ(discarded.bubbles, full.bubbles) << threads << " threads";
    EXPECT_EQ(discarded.console, full.console) << threads << " threads";
    EXPECT_EQ(discarded.outcome.end, full.outcome.end) << threads << " threads";
    EXPECT_FALSE(keys.waiting(0)) << "keys read";
    // A space waiting at the first entrance: nothing is searched or shown, and
    // the keys after it stay waiting.
    keys.type("a b");
    const SearchRun stopped = runSearch(u, options, 1024, threads);
    EXPECT_TRUE(stopped.bubbles.empty()) << threads << " threads";
    EXPECT_EQ(stopped.console, "") << threads << " threads";
    EXPECT_EQ(stopped.outcome.end, ProspectOutcome::End::SPACE_BAR) << threads << " threads";
    EXPECT_EQ(stopped.outcome.entrancesSearched, 0U) << threads << " threads";
    EXPECT_TRUE(keys.waiting(0));
    keys.type(" ");
    runSearch(u, options, 1024, threads);  // reads "b", stops at the space
    EXPECT_FALSE(keys.waiting(0));
  }
}

}  // namespace

}  // namespace covescope
