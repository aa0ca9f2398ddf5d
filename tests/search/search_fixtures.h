// Small helpers shared by the search tests: universes from text with the warp
// passes a run makes before its search, and bubbles written out as text so that
// a mismatch shows what differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "search/bubble.h"
#include "search/search_options.h"
#include "support/test_support.h"
#include "universe/universe.h"
#include "universe/warp_passes.h"

namespace covescope {

// A set of search options, named by the command line a player would give for
// it; storeCapacity stands for /maxbub.
struct OptionSet {
  const char* name;
  SearchOptions options;
  std::uint32_t storeCapacity = 1024;
};

// options for a search in the calling thread, quiet or not like the console.
inline SearchOptions inOneThread(SearchOptions options, bool quiet) {
  options.threads = 1;
  options.quiet = quiet;
  setQuietConsole(quiet);
  return options;
}

// buildUniverse, then the out-warp sort and the one-way pass, as a run does
// them before prospecting (silently).
inline Universe searchUniverse(std::uint16_t size, std::string_view text) {
  return finishedUniverse(size, text);
}

// "a-b" tokens joining first..last in a closed ring.
inline std::string ringText(std::uint16_t first, std::uint16_t last) {
  std::string text;
  for (std::uint16_t s = first; s < last; ++s) {
    text += std::to_string(s) + "-" + std::to_string(s + 1) + " ";
  }
  return text + std::to_string(last) + "-" + std::to_string(first) + " ";
}

inline std::string listText(const std::vector<std::uint16_t>& list) {
  std::string text;
  for (std::uint16_t s : list) {
    text += (text.empty() ? "" : ",") + std::to_string(s);
  }
  return text;
}

// "members [entrances] (one-way exits) *" with * for oneWayEntry.
inline std::string bubbleText(const Bubble& b) {
  return listText(b.members) + " [" + listText(b.entrances) + "] (" + listText(b.oneWayExits) +
         ")" + (b.oneWayEntry != 0 ? " *" : "");
}

inline std::vector<std::string> storeText(const BubbleStore& store) {
  std::vector<std::string> texts;
  for (const Bubble& b : store.items) {
    texts.push_back(bubbleText(b));
  }
  return texts;
}

}  // namespace covescope
