// One bubble and the store of bubbles.
//
// A Bubble's members are every sector of it in the order they joined; the first
// is the primary entrance, and the extra entrances of a multi-entrance bubble
// are members too and stand at the end. entrances holds the primary entrance
// first, then the extra ones in member order. The size the report prints is
// memberCount - entranceCount.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "universe/universe.h"

struct Bubble {
  std::vector<std::uint16_t> members;
  std::vector<std::uint16_t> entrances;
  // An expanded member once for each of its one-way out-warps.
  std::vector<std::uint16_t> oneWayExits;
  // Bogus search only: a warp into a member came from a non-member.
  std::uint8_t oneWayEntry = 0;
  // Distance texts "there/back", written just before the report entry.
  std::optional<std::string> stardockDistance;
  std::optional<std::string> class0Distances[2];
  std::optional<std::string> terraDistance;
  std::optional<std::string> fromSectorDistance;
  std::uint16_t fromSector = 0;

  std::size_t memberCount() const { return members.size(); }
  std::size_t entranceCount() const { return entrances.size(); }
  std::size_t oneWayExitCount() const { return oneWayExits.size(); }
};

// memberCapacity = maxSectors + maxEntrances (up to 65535 + 50).
std::uint32_t memberCapacity();

// A bubble of the entrance alone. With /eatmem the member and entrance lists
// are given room for their full capacity up front.
Bubble createBubble(std::uint16_t entrance);
// The lists and flags of b; no distance texts.
Bubble copyBubble(const Bubble& b);

bool hasMember(const Bubble& b, std::uint16_t s);
bool hasEntrance(const Bubble& b, std::uint16_t s);
bool hasOneWayExit(const Bubble& b, std::uint16_t s);

// Same counts, same oneWayEntry, members equal in order.
bool sameBubble(const Bubble& a, const Bubble& b);
// big holds every member of small and needs no more entrances.
bool coversBubble(const Bubble& big, const Bubble& small);
// The final test of a bogus bubble: a one-way warp from a non-member into a
// member that is not an entrance.
bool confirmOneWayEntry(const Universe& universe, const Bubble& b);

// Bubbles in the order they were added, at most capacity of them. The room
// grows as bubbles arrive; nothing is reserved up front.
struct BubbleStore {
  std::vector<Bubble> items;
  std::uint32_t capacity = 0;  // maxBubbles
  std::size_t count() const { return items.size(); }
};

BubbleStore createBubbleStore(std::uint32_t capacity);
// False (b untouched) when the store is full.
bool addBubble(BubbleStore& store, Bubble&& b);
