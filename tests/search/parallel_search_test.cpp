// The search on several threads stores and prints exactly what it does on one,
// and the keyboard ends it the same way.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/console.h"
#include "driver/settings.h"
#include "search/bubble_search.h"
#include "search/random_universe.h"
#include "search/search_fixtures.h"
#include "support/test_support.h"

namespace {

struct SearchRun {
  std::vector<std::string> bubbles;
  std::string console;
};

SearchRun runSearch(const Universe& u, unsigned threads) {
  SearchRun run;
  BubbleStore store = createBubbleStore(settings.maxBubbles);
  ConsoleCapture capture;
  prospectBubbles(u, store, threads);
  run.console = capture.text();
  run.bubbles = storeText(store);
  return run;
}

// An option set is the command line that sets it up (words not starting
// with "/" are remarks).
struct OptionSet {
  OptionSet(const char* commandLine) : name(commandLine) {}  // NOLINT: a table of texts
  const char* name;
  void apply() const { applySearchOptions(name); }
};

TEST(ParallelSearchTest, AnyThreadCountStoresAndPrintsTheSame) {
  const std::vector<OptionSet> sets = {
      "defaults",
      "/min:2 /max:12",
      "/min:2 /max:12 /maxent:3",
      "/min:2 /max:12 /bogus",
      "/min:2 /max:10 /maxent:2 /tunnel /avoidunex",
      "/min:2 /max:12 /maxbub:150 (fills)",
      "/min:2 /max:12 /maxent:3 /maxbub:2 (fills at once)",
      "/min:2 /max:12 /pclass:3",
  };
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    const RandomUniverseShape shape{
        .size = 3000, .seed = seed, .pocketCount = 300, .maxPocketSize = 14};
    const Universe u = buildRandomUniverse(shape);
    for (const OptionSet& set : sets) {
      resetSettings();
      settings.universeSize = shape.size;
      prepareSectorCounter(shape.size);
      set.apply();
      const SearchRun one = runSearch(u, 1);
      ASSERT_FALSE(one.bubbles.empty()) << set.name;
      if (std::string(set.name).find("fills") != std::string::npos) {
        ASSERT_NE(one.console.find("Maximum bubbles"), std::string::npos) << set.name;
      }
      for (unsigned threads : {2U, 8U}) {
        const SearchRun many = runSearch(u, threads);
        ASSERT_EQ(many.bubbles, one.bubbles)
            << "seed " << seed << " " << set.name << ", " << threads << " threads";
        ASSERT_EQ(many.console, one.console)
            << "seed " << seed << " " << set.name << ", " << threads << " threads";
      }
    }
  }
  resetSettings();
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
  resetSettings();
  const RandomUniverseShape shape{.size = 2000, .seed = 4, .pocketCount = 200, .maxPocketSize = 12};
  const Universe u = buildRandomUniverse(shape);
  settings.universeSize = shape.size;
  prepareSectorCounter(shape.size);
  settings.minSectors = 2;
  settings.maxSectors = 12;
  const SearchRun full = runSearch(u, 1);
  ASSERT_FALSE(full.bubbles.empty());
  TypedKeys keys;
  if (!keys.ready()) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  for (unsigned threads : {1U, 8U}) {
    keys.type("x?");
    const SearchRun discarded = runSearch(u, threads);
    EXPECT_EQ(discarded.bubbles, full.bubbles) << threads << " threads";
    EXPECT_EQ(discarded.console, full.console) << threads << " threads";
    EXPECT_FALSE(keys.waiting(0)) << "keys read";
    // A space waiting at the first entrance: nothing is searched or shown, and
    // the keys after it stay waiting.
    keys.type("a b");
    const SearchRun stopped = runSearch(u, threads);
    EXPECT_TRUE(stopped.bubbles.empty()) << threads << " threads";
    EXPECT_EQ(stopped.console, "") << threads << " threads";
    EXPECT_TRUE(keys.waiting(0));
    keys.type(" ");
    runSearch(u, threads);  // reads "b", stops at the space
    EXPECT_FALSE(keys.waiting(0));
  }
  resetSettings();
}

}  // namespace
