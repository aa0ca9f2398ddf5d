/*
 * Creates, copies and compares bubbles and adds them to a store of bounded size. The room from
 * listRoom is applied before a bubble's lists are filled; it affects only reallocation, not
 * contents.
 */
#include "search/bubble.h"

#include <algorithm>

namespace covescope {

std::uint32_t memberCapacity(std::uint16_t maxSectors, std::uint8_t maxEntrances) {
  return std::uint32_t{maxSectors} + std::uint32_t{maxEntrances};
}

ListRoom listRoom(const SearchOptions& options) {
  if (!options.eatMemory) {
    return {};
  }
  return {memberCapacity(options.maxSectors, options.maxEntrances), options.maxEntrances};
}

namespace {

// oneWayExits gets no room here, so it still grows on demand. A room of 0 makes both calls do
// nothing.
void reserve(Bubble& b, ListRoom room) {
  b.members.reserve(room.members);
  b.entrances.reserve(room.entrances);
}

}  // namespace

Bubble createBubble(std::uint16_t entrance, ListRoom room) {
  Bubble b;
  reserve(b, room);
  // Being in both lists, the entrance cancels out of the printed size: 1 - 1 = 0.
  b.members.push_back(entrance);
  b.entrances.push_back(entrance);
  return b;
}

Bubble copyBubble(const Bubble& b, ListRoom room) {
  Bubble copy;
  reserve(copy, room);
  // assign fills the room just reserved; a plain copy of b would not promise spare capacity.
  copy.members.assign(b.members.begin(), b.members.end());
  copy.entrances.assign(b.entrances.begin(), b.entrances.end());
  copy.oneWayExits = b.oneWayExits;
  copy.oneWayEntry = b.oneWayEntry;
  return copy;
}

bool hasEntrance(const Bubble& b, std::uint16_t s) {
  return std::find(b.entrances.begin(), b.entrances.end(), s) != b.entrances.end();
}

bool sameBubble(const Bubble& a, const Bubble& b) {
  return a.memberCount() == b.memberCount() && a.oneWayExitCount() == b.oneWayExitCount() &&
         a.entranceCount() == b.entranceCount() && a.oneWayEntry == b.oneWayEntry &&
         a.members == b.members;
}

BubbleStore createBubbleStore(std::uint32_t capacity) {
  BubbleStore store;
  store.capacity = capacity;
  return store;
}

bool addBubble(BubbleStore& store, Bubble&& b) {
  // Tested before the move, so a refused bubble keeps its lists; capacity 0 refuses the first.
  if (store.full()) {
    return false;
  }
  store.items.push_back(std::move(b));
  return true;
}

}  // namespace covescope
