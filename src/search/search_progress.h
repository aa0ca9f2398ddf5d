// What the search shows and reads on the console while it runs: the entrance
// counter, the store-full message and the space key that ends the search.
#pragma once

#include <cstdint>

namespace covescope {

// Shows entrance e on the counter unless quiet: every tenth entrance and the
// last one (e == sectorCount).
void showEntranceCount(bool quiet, std::uint32_t sectorCount, std::uint32_t e);

// The message that ends a search whose store refused a bubble, beginning with
// a line break that closes the counter line.
void printStoreFull(std::uint32_t maxBubbles);

// Keyboard polling for the length of the search, where standard input is a
// terminal.
struct KeyboardPolling {
  bool active;
  KeyboardPolling();
  KeyboardPolling(const KeyboardPolling&) = delete;
  KeyboardPolling& operator=(const KeyboardPolling&) = delete;
  ~KeyboardPolling();
  // Reads every waiting key; true at a space (the keys after it stay waiting).
  bool spacePressed() const;
};

}  // namespace covescope
