/*
 * Gives the unit tests a console they can read back and universes written as short text.
 * ConsoleCapture swaps the global consoleStream for a memory stream and puts it back when
 * destroyed, so captures may nest; runCapturingFatal and finishedUniverse both rely on that.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "base/console.h"
#include "base/errors.h"
#include "universe/warp_passes.h"

namespace covescope {

ConsoleCapture::ConsoleCapture() : previous_(consoleStream) {
  memory_ = open_memstream(&buffer_, &size_);
  consoleStream = memory_;
}

ConsoleCapture::~ConsoleCapture() {
  consoleStream = previous_;
  // The order matters: the console is pointed away first, then closing the stream completes
  // buffer_, which the caller of open_memstream has to free.
  std::fclose(memory_);
  std::free(buffer_);
}

std::string ConsoleCapture::text() {
  // buffer_ and size_ are only up to date after a flush.
  std::fflush(memory_);
  return std::string(buffer_, size_);
}

FatalResult runCapturingFatal(const std::function<void()>& fn) {
  FatalResult result;
  ConsoleCapture capture;
  try {
    // Only FatalStop is caught; any other exception passes through to the test, and the capture
    // still restores the console.
    fn();
  } catch (const FatalStop& stop) {
    result.stopped = true;
    result.exitCode = stop.exitCode;
  }
  result.console = capture.text();
  return result;
}

Universe buildUniverse(std::uint16_t size, std::string_view text) {
  Universe universe;
  createUniverse(universe, size);
  std::istringstream in{std::string(text)};
  std::string token;
  std::string marks;
  while (in >> token) {
    if (token[0] == '?' || token[0] == '!') {
      // Marks wait until all warps are in, because adding a warp sets explored: in "9>8 ?9" sector
      // 9 ends unexplored wherever the mark stands.
      marks += token + " ";
      continue;
    }
    // Finds the first of either character, not the pair: "12>7" splits at 2 into 12 and 7.
    std::size_t split = token.find_first_of("->");
    if (split == std::string::npos) {
      continue;
    }
    auto a = static_cast<std::uint16_t>(std::stoul(token.substr(0, split)));
    auto b = static_cast<std::uint16_t>(std::stoul(token.substr(split + 1)));
    addWarp(universe, a, b);
    sectorAt(universe, a).explored = 1;
    if (token[split] == '-') {
      addWarp(universe, b, a);
      sectorAt(universe, b).explored = 1;
    }
  }
  std::istringstream markStream(marks);
  while (markStream >> token) {
    auto n = static_cast<std::uint16_t>(std::stoul(token.substr(1)));
    sectorAt(universe, n).explored = token[0] == '!' ? 1 : 0;
  }
  return universe;
}

Universe finishedUniverse(std::uint16_t size, std::string_view text) {
  ConsoleCapture quiet;
  Universe universe = buildUniverse(size, text);
  sortOutWarps(universe);
  setOneWayStatus(universe, 1);
  return universe;
}

std::vector<std::uint16_t> outTargets(const Universe& universe, std::uint32_t s) {
  std::vector<std::uint16_t> targets;
  for (const Warp& w : outWarpsOf(universe, s)) {
    targets.push_back(w.sector);
  }
  return targets;
}

std::vector<std::uint16_t> inSources(const Universe& universe, std::uint32_t s) {
  std::vector<std::uint16_t> sources;
  for (const Warp& w : inWarpsOf(universe, s)) {
    sources.push_back(w.sector);
  }
  return sources;
}

}  // namespace covescope
