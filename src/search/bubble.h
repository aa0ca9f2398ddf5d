// One bubble and the store of bubbles.
//
// A Bubble's members are every sector of it in the order they joined; the first
// is the primary entrance, and the extra entrances of a multi-entrance bubble
// are members too and stand at the end. entrances holds the primary entrance
// first, then the extra ones in member order. The size the report prints is
// memberCount - entranceCount. A bubble owns its lists; a store owns its
// bubbles.
#pragma once

#include <cstdint>
#include <vector>

#include "search/search_options.h"
#include "universe/universe.h"

namespace covescope {

struct Bubble {
  // A sector joins at most once during growth; only a sector that warps to
  // itself can make the primary entrance appear twice.
  std::vector<std::uint16_t> members;
  std::vector<std::uint16_t> entrances;
  // An expanded member once for each of its one-way out-warps.
  std::vector<std::uint16_t> oneWayExits;
  // Bogus search only: a warp into a member came from a non-member.
  std::uint8_t oneWayEntry = 0;

  std::size_t memberCount() const { return members.size(); }
  std::size_t entranceCount() const { return entrances.size(); }
  std::size_t oneWayExitCount() const { return oneWayExits.size(); }
};

// The longest members list a candidate may reach: maxSectors + maxEntrances
// (up to 65535 + 50, hence 32 bits).
std::uint32_t memberCapacity(std::uint16_t maxSectors, std::uint8_t maxEntrances);

// Room a bubble's lists are given up front when it is created or copied.
struct ListRoom {
  std::uint32_t members = 0;
  std::uint32_t entrances = 0;
};
// The room of a search's bubbles: with eatMemory the full capacity of both
// lists, so appends never reallocate; without it none.
ListRoom listRoom(const SearchOptions& options);

// A bubble of the entrance alone, its lists given `room`.
Bubble createBubble(std::uint16_t entrance, ListRoom room = {});
// The lists and flags of b, its lists given `room`.
Bubble copyBubble(const Bubble& b, ListRoom room = {});

// Whether s is one of b's entrances: a scan of the list.
bool hasEntrance(const Bubble& b, std::uint16_t s);

// Same member, entrance and one-way exit counts, same oneWayEntry, members
// equal in order. The entrance and exit lists themselves are not compared.
bool sameBubble(const Bubble& a, const Bubble& b);
// The final test of a bogus bubble: it was marked (oneWayEntry) and some member
// that is not an entrance has a one-way in-warp from a sector outside the
// bubble. Only such a warp makes a pocket bogus: a sector that marked the
// candidate but joined it later by another way does not count, nor do warps
// into the entrances. [first, last) are the members that are not extra
// entrances, from the second member on; the primary entrance is skipped
// wherever it stands (a sector warping to itself is a member twice).
// isMember(s) tells whether s is a member, entrances included. Requires
// one-way flags set.
template <class IsMember>
bool confirmOneWayEntry(const Universe& universe, std::uint8_t oneWayEntry, std::uint16_t primary,
                        const std::uint16_t* first, const std::uint16_t* last,
                        const IsMember& isMember) {
  if (oneWayEntry == 0) {
    return false;
  }
  for (; first != last; ++first) {
    if (*first == primary) {
      continue;
    }
    for (const Warp& in : inWarpsOf(universe, *first)) {
      if (in.oneWay != 0 && !isMember(in.sector)) {
        return true;
      }
    }
  }
  return false;
}

// Bubbles in the order they were added, at most capacity of them. The room
// grows as bubbles arrive; nothing is reserved up front, so a huge /maxbub
// costs nothing until bubbles are found. The count is not limited to 16 bits.
struct BubbleStore {
  std::vector<Bubble> items;
  std::uint32_t capacity = 0;  // maxBubbles
  std::size_t count() const { return items.size(); }
  bool full() const { return items.size() >= capacity; }
};

BubbleStore createBubbleStore(std::uint32_t capacity);
// Takes b and returns true while the store has room; false (b untouched) when
// the store is full.
bool addBubble(BubbleStore& store, Bubble&& b);

}  // namespace covescope
