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

bool coversBubble(const Bubble& big, const Bubble& small) {
  if (big.memberCount() < small.memberCount() || big.entranceCount() > small.entranceCount()) {
    return false;
  }
  std::vector<std::uint16_t> sorted(big.members);
  std::sort(sorted.begin(), sorted.end());
  return std::all_of(small.members.begin(), small.members.end(), [&](std::uint16_t s) {
    return std::binary_search(sorted.begin(), sorted.end(), s);
  });
}

bool confirmOneWayEntry(const Universe& universe, const Bubble& b) {
  if (b.oneWayEntry == 0) {
    return false;
  }
  std::vector<std::uint16_t> sorted(b.members);
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 1; i < b.members.size(); ++i) {
    const std::uint16_t s = b.members[i];
    if (hasEntrance(b, s)) {
      continue;
    }
    for (const Warp& in : sectorAt(universe, s).inWarps) {
      if (in.oneWay != 0 && !std::binary_search(sorted.begin(), sorted.end(), in.sector)) {
        return true;
      }
    }
  }
  return false;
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
