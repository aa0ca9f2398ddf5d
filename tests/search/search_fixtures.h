// Small helpers shared by the search tests: universes from text with the warp
// passes a run makes before its search, and bubbles written out as text so that
// a mismatch shows what differs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "driver/settings.h"
#include "search/bubble.h"
#include "support/test_support.h"

// Sets the options a command line names, on top of the current settings:
// the words that start with "/" go to the option parser, others are remarks.
inline void applySearchOptions(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < commandLine.size()) {
    std::size_t end = commandLine.find(' ', start);
    if (end == std::string_view::npos) {
      end = commandLine.size();
    }
    std::string_view word = commandLine.substr(start, end - start);
    if (!word.empty() && word[0] == '/') {
      arguments.emplace_back(word);
    }
    start = end + 1;
  }
  if (!arguments.empty()) {
    parseCommandLine(arguments);
  }
}
#include "universe/universe.h"
#include "universe/warp_passes.h"

// buildUniverse, then the out-warp sort and the one-way pass, as a run does
// them before prospecting (silently).
inline Universe searchUniverse(std::uint16_t size, std::string_view text) {
  Universe u = buildUniverse(size, text);
  const bool quiet = consoleIsQuiet();
  setQuietConsole(true);
  sortOutWarps(u);
  setOneWayStatus(u);
  setQuietConsole(quiet);
  return u;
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
