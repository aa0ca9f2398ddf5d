// Shared helpers for the unit tests: console capture, fatal-stop capture and a
// universe built from short text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "universe/universe.h"

namespace covescope {

// Points the console at a memory buffer for the lifetime of the object.
class ConsoleCapture {
 public:
  ConsoleCapture();
  ~ConsoleCapture();
  ConsoleCapture(const ConsoleCapture&) = delete;
  ConsoleCapture& operator=(const ConsoleCapture&) = delete;
  // Everything printed so far.
  std::string text();

 private:
  std::FILE* previous_;
  std::FILE* memory_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
};

struct FatalResult {
  bool stopped = false;  // a FatalStop was thrown
  int exitCode = -1;
  std::string console;  // what was printed
};

// Runs fn with the console captured; records a FatalStop if one is thrown.
FatalResult runCapturingFatal(const std::function<void()>& fn);

// Builds a universe of `size` sectors from text such as "1-2 2>3 3-1":
// "a-b" adds the warps a->b and b->a, "a>b" adds a->b only, "a" alone just
// mentions a sector. Every sector with an out-warp is marked explored; then
// "?n" tokens mark sector n unexplored and "!n" mark it explored.
// Warps are added in text order.
Universe buildUniverse(std::uint16_t size, std::string_view text);

// buildUniverse, then sorted and marked one-way (in one thread, the counters
// silenced) as a run leaves the universe before its search and report.
Universe finishedUniverse(std::uint16_t size, std::string_view text);

// The targets of sector s's out-warps and the sources of its in-warps, in list
// order.
std::vector<std::uint16_t> outTargets(const Universe& universe, std::uint32_t s);
std::vector<std::uint16_t> inSources(const Universe& universe, std::uint32_t s);

}  // namespace covescope
