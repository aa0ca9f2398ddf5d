// Console output and the in-place progress counters.
//
// All console output (progress, results, errors) goes to one stream, standard
// output unless a test points consoleStream elsewhere. Every line break is
// followed by a flush, so that what the user sees is never held back and an
// interrupt or a fatal stop loses nothing already printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace covescope {

extern std::FILE* consoleStream;

void consoleWrite(std::string_view text);
// Writes one line break and flushes.
void consoleNewline();
void consoleFlush();

// Under /q the phases print their short labels and no counter. Set once by
// the driver before the first phase.
void setQuietConsole(bool quiet);

// A counter rewritten in place: its width, the blanks printed as its room after
// a label, and the backspaces that move back over it.
struct ProgressCounter {
  unsigned width = 1;
  std::string blanks = " ";
  std::string backspaces = "\b";
};

// The sector counter: as wide as the universe's size, the width of sector
// numbers in every listing (sectorNumberWidth).
extern ProgressCounter sectorCounter;
extern ProgressCounter bubbleCounter;

// Number of decimal digits of value (1 for 0).
unsigned decimalWidth(std::uint64_t value);

void prepareSectorCounter(std::uint32_t universeSize);
void prepareBubbleCounter(std::uint64_t foundCount);

// Line break, then the label and the room (or under /q the quiet label), flush.
void beginPhase(std::string_view label, std::string_view quietLabel, std::string_view room);
void beginPhase(std::string_view label, std::string_view quietLabel);  // room = sector blanks
void endPhase();
// The rest are silent under /q.
void showCount(std::uint32_t value);
void showPlotPair(std::uint32_t from, std::uint32_t to);
void showBubbleCount(std::uint64_t number);
// Room after the plot phase label: two counter widths and 4 more blanks.
std::string plotPairBlanks();

}  // namespace covescope
