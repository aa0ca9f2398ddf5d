/*
 * Draws progress on the console by overwriting numbers in place. A prepare call fixes a counter's
 * width and its strings of blanks and backspaces, beginPhase prints a label and blank room, and
 * each show call backs over that room and writes a new number. The counters are shared globals, so
 * they must be prepared before the phase begins.
 */
#include "base/console.h"

#include "base/diagnostics.h"

namespace covescope {

std::FILE* consoleStream = stdout;
ProgressCounter sectorCounter;
ProgressCounter bubbleCounter;

namespace {
bool quietConsole = false;
}  // namespace

void setQuietConsole(bool quiet) { quietConsole = quiet; }

void consoleWrite(std::string_view text) {
  // Console output errors are not noticed: there is nowhere left to report them.
  std::fwrite(text.data(), 1, text.size(), consoleStream);
}

void consoleNewline() {
  std::fputc('\n', consoleStream);
  std::fflush(consoleStream);
}

void consoleFlush() { std::fflush(consoleStream); }

// Zero counts as one digit; 1000 is divided three times and gives 4.
unsigned decimalWidth(std::uint64_t value) {
  unsigned width = 1;
  while (value >= 10) {
    value /= 10;
    ++width;
  }
  return width;
}

static void prepareCounter(ProgressCounter& counter, std::uint64_t value) {
  counter.width = decimalWidth(value);
  counter.blanks.assign(counter.width, ' ');
  counter.backspaces.assign(counter.width, '\b');
}

void prepareSectorCounter(std::uint32_t universeSize) {
  prepareCounter(sectorCounter, universeSize);
}

void prepareBubbleCounter(std::uint64_t foundCount) { prepareCounter(bubbleCounter, foundCount); }

// The quiet label gets no room, which is why the show functions must return early when quiet:
// their backspaces would run into the label.
void beginPhase(std::string_view label, std::string_view quietLabel, std::string_view room) {
  consoleNewline();
  if (quietConsole) {
    consoleWrite(quietLabel);
  } else {
    consoleWrite(label);
    consoleWrite(room);
  }
  consoleFlush();
}

void beginPhase(std::string_view label, std::string_view quietLabel) {
  beginPhase(label, quietLabel, sectorCounter.blanks);
}

void endPhase() {
  consoleNewline();
  printWaitingWarnings();
}

// The width is a minimum: a value with more digits than prepared is printed whole and pushes the
// field to the right.
static void writeRightAligned(std::uint64_t value, unsigned width) {
  char buffer[32];
  int length = std::snprintf(buffer, sizeof buffer, "%*llu", static_cast<int>(width),
                             static_cast<unsigned long long>(value));
  consoleWrite(std::string_view(buffer, static_cast<std::size_t>(length)));
}

void showCount(std::uint32_t value) {
  if (quietConsole) {
    return;
  }
  consoleWrite(sectorCounter.backspaces);
  writeRightAligned(value, sectorCounter.width);
  consoleFlush();
}

void showPlotPair(std::uint32_t from, std::uint32_t to) {
  if (quietConsole) {
    return;
  }
  consoleWrite(sectorCounter.backspaces);
  consoleWrite(sectorCounter.backspaces);
  // Backs over the four characters of the arrow; with width 4 the whole step is 12 columns,
  // matching plotPairBlanks.
  consoleWrite("\b\b\b\b");
  writeRightAligned(from, sectorCounter.width);
  consoleWrite(" -> ");
  writeRightAligned(to, sectorCounter.width);
  consoleFlush();
}

void showBubbleCount(std::uint64_t number) {
  if (quietConsole) {
    return;
  }
  consoleWrite(bubbleCounter.backspaces);
  writeRightAligned(number, bubbleCounter.width);
  consoleFlush();
}

std::string plotPairBlanks() { return sectorCounter.blanks + sectorCounter.blanks + "    "; }

}  // namespace covescope
