// Helpers for the tests of the capture readers: an input that fails, the warp
// lists of a sector as plain vectors, and the whole console text of a report.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "base/console.h"
#include "support/test_support.h"
#include "universe/universe.h"

namespace covescope {

// A fresh 1000-sector universe for each test, and `read` running the reader
// on a text with the console captured.
template <auto Reader>
class CaptureReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    createUniverse(universe, 1000);
    prepareSectorCounter(1000);
  }
  void TearDown() override { setQuietConsole(false); }

  FatalResult read(const std::string& text) {
    std::istringstream in(text);
    return runCapturingFatal([&] { Reader(universe, in); });
  }

  Universe universe;
};

// Serves a text, then throws on the next refill, as a disk or network error
// would; the stream turns that into badbit.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("device error"); }

 private:
  std::string text_;
};

struct FailingInput {
  explicit FailingInput(std::string text) : buffer(std::move(text)), in(&buffer) {}
  FailingBuffer buffer;
  std::istream in;
};

using Sectors = std::vector<std::uint16_t>;

// What the sector data report prints, from its two leading line breaks on.
inline std::string sectorDataMessage(std::uint64_t line, const std::string& text,
                                     const std::string& detail) {
  return "\n\nBad sector data on line " + std::to_string(line) + ": " + text + "\n\n" + detail +
         "\n";
}

inline const std::string EXCEEDS_1000 = "Exceeds number of sectors (1000).";
inline const std::string NOT_INTEGER = "Not a valid integer.";
inline const std::string MALFORMED_PLOT = "Malformed plot data.";
inline const std::string DUPLICATE_DATA = "Duplicate sector data.";
inline const std::string READ_ERROR_MESSAGE = "\n\nError reading sector file.\n";
inline const std::string TOO_MANY_WARPS_MESSAGE =
    "\n\nMore than 6 warps for a given sector were found.\n\n"
    "Either invalid plot data was provided, or the sources are from different\n"
    "universes.\n";

// A counter update of a 1000-sector universe: four backspaces, then the value
// in four columns.
inline std::string shownCount(unsigned value) {
  std::string digits = std::to_string(value);
  return "\b\b\b\b" + std::string(4 - digits.size(), ' ') + digits;
}

}  // namespace covescope
