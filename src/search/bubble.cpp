#include "search/bubble.h"

#include <algorithm>

#include "driver/settings.h"

std::uint32_t memberCapacity() {
  return std::uint32_t{settings.maxSectors} + std::uint32_t{settings.maxEntrances};
}

namespace {

void reserveForEatMemory(Bubble& b) {
  if (settings.eatMemory) {
    b.members.reserve(memberCapacity());
    b.entrances.reserve(settings.maxEntrances);
  }
}

bool contains(const std::vector<std::uint16_t>& list, std::uint16_t s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

Bubble createBubble(std::uint16_t entrance) {
  Bubble b;
  reserveForEatMemory(b);
  b.members.push_back(entrance);
  b.entrances.push_back(entrance);
  return b;
}

Bubble copyBubble(const Bubble& b) {
  Bubble copy;
  reserveForEatMemory(copy);
  copy.members.assign(b.members.begin(), b.members.end());
  copy.entrances.assign(b.entrances.begin(), b.entrances.end());
  copy.oneWayExits = b.oneWayExits;
  copy.oneWayEntry = b.oneWayEntry;
  return copy;
}

bool hasMember(const Bubble& b, std::uint16_t s) { return contains(b.members, s); }
bool hasEntrance(const Bubble& b, std::uint16_t s) { return contains(b.entrances, s); }
bool hasOneWayExit(const Bubble& b, std::uint16_t s) { return contains(b.oneWayExits, s); }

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
  if (store.full()) {
    return false;
  }
  store.items.push_back(std::move(b));
  return true;
}
