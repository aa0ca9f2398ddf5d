/*
 * Prints the search's counter and its store-full message, and polls the keyboard for as long as a
 * KeyboardPolling object lives.
 */
#include "search/search_progress.h"

#include <string>

#include "base/console.h"
#include "base/platform.h"

namespace covescope {

namespace {

constexpr int SPACE_KEY = 32;

}  // namespace

void showEntranceCount(bool quiet, std::uint32_t sectorCount, std::uint32_t e) {
  // With 25 sectors the counter shows 10, 20 and 25; the second test is what shows the 25.
  if (!quiet && (e % 10 == 0 || e == sectorCount)) {
    showCount(e);
  }
}

void printStoreFull(std::uint32_t maxBubbles) {
  consoleNewline();
  consoleNewline();
  consoleWrite("Maximum bubbles (" + std::to_string(maxBubbles) +
               ") exceeded, terminating search.");
  consoleNewline();
  consoleNewline();
  consoleWrite("Either adjust parameters to find less bubbles, or use the");
  consoleNewline();
  consoleWrite("/maxbub switch to reserve more storage.");
  consoleNewline();
  consoleFlush();
}

KeyboardPolling::KeyboardPolling() : active(beginKeyboardPolling()) {}

KeyboardPolling::~KeyboardPolling() {
  if (active) {
    endKeyboardPolling();
  }
}

bool KeyboardPolling::spacePressed() const {
  if (!active) {
    return false;
  }
  // Keys before a space are read and dropped: with "ab c" waiting, the c alone stays.
  while (keyWaiting()) {
    if (readKey() == SPACE_KEY) {
      return true;
    }
  }
  return false;
}

}  // namespace covescope
