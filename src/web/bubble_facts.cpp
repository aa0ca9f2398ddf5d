#include "web/bubble_facts.h"

#include <algorithm>

#include "report/distances.h"
#include "universe/port_trade.h"

namespace covescope {

std::uint32_t countKnownSectors(const Universe& universe) {
  std::uint32_t known = 0;
  for (std::uint32_t s = 1; s <= universe.sectorCount; ++s) {
    if (sectorAt(universe, s).outCount != 0 || !inWarpsOf(universe, s).empty()) {
      ++known;
    }
  }
  return known;
}

namespace {

void addDistance(std::vector<DistanceFact>& out, const char* target,
                 const std::optional<TargetCourse>& course) {
  if (!course) {
    return;
  }
  const CourseFigure& figure = course->figure;
  out.push_back({target, course->target, courseFigureText(figure), figure.there, figure.back});
}

}  // namespace

BubbleFactsMaker::BubbleFactsMaker(const Universe& universe, std::uint32_t knownSectors)
    : universe_(universe),
      knownSectors_(knownSectors),
      slot_(universe.sectorCount, 0),
      walk_(universe) {}

BubbleFacts BubbleFactsMaker::make(const Bubble& b, std::uint32_t number,
                                   const BubbleDistances& distances) {
  BubbleFacts f;
  f.number = number;
  f.entrances = b.entrances;
  f.size = static_cast<std::uint32_t>(b.memberCount() - b.entranceCount());
  addMembers(b, f);
  addWalls(f);
  addMarks(f);
  addLayers(f);
  addPorts(f);
  addPairs(f);
  fillDistances(distances, f);
  for (std::uint16_t s : f.members) {
    slot_[s - 1] = 0;
  }
  return f;
}

// Members each once (only a sector that warps to itself can repeat the
// primary entrance), with their slots marked for the steps after.
void BubbleFactsMaker::addMembers(const Bubble& b, BubbleFacts& f) {
  f.members.reserve(b.members.size());
  for (std::uint16_t s : b.members) {
    if (slot_[s - 1] == 0) {
      f.members.push_back(s);
      slot_[s - 1] = static_cast<std::uint32_t>(f.members.size());
    }
  }
  isEntrance_.assign(f.members.size(), 0);
  for (std::uint16_t e : b.entrances) {
    if (slot_[e - 1] != 0) {
      isEntrance_[slot_[e - 1] - 1] = 1;
    }
  }
}

// Warps that cross the wall one way: out of any member, into a member that
// is not an entrance.
void BubbleFactsMaker::addWalls(BubbleFacts& f) const {
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    const std::uint16_t s = f.members[i];
    for (const Warp& warp : outWarpsOf(universe_, s)) {
      if (warp.oneWay != 0 && memberIndex(warp.sector) == 0) {
        f.oneWayExits.push_back({s, warp.sector});
      }
    }
    if (isEntrance_[i] == 0) {
      for (const Warp& warp : inWarpsOf(universe_, s)) {
        if (memberIndex(warp.sector) == 0) {
          f.oneWayEntries.push_back({warp.sector, s});
        }
      }
    }
  }
}

// The doubts about the members themselves and what the bubble holds.
// Requires: the walls found.
void BubbleFactsMaker::addMarks(BubbleFacts& f) const {
  for (std::uint16_t s : f.members) {
    const Sector& sector = sectorAt(universe_, s);
    if (sector.knownFrom == KNOWN_FROM_PLOT) {
      f.marks.plotOnly.push_back(s);
    }
    if (sector.explored == 0) {
      f.marks.unexplored.push_back(s);
    }
    if (s == TERRA_SECTOR) {
      f.marks.holdsTerra = true;
    }
    if (universe_.stardockSector != 0 && s == universe_.stardockSector) {
      f.marks.holdsStardock = true;
    }
  }
  f.marks.backDoor = !f.oneWayEntries.empty();
  f.marks.overHalf = std::uint64_t{f.size} * 2 > knownSectors_;
}

// Layers: from the primary entrance along the bubble's own out-warps, the
// course a ship inside would fly; then the depth and the deepest sectors
// inside.
void BubbleFactsMaker::addLayers(BubbleFacts& f) {
  const std::size_t count = f.members.size();
  f.layers.assign(count, std::nullopt);
  if (count != 0) {
    walk_.clear();
    walk_.start(f.members[0]);
    walk_.run(WalkDirection::OUT_WARPS, NO_WALK_LIMIT,
              [&](std::uint16_t s) { return memberIndex(s) != 0; });
    for (std::size_t i = 0; i < count; ++i) {
      if (walk_.reached(f.members[i])) {
        f.layers[i] = walk_.distance(f.members[i]);
      }
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (isEntrance_[i] != 0 || !f.layers[i]) {
      continue;
    }
    if (*f.layers[i] > f.depth) {
      f.depth = *f.layers[i];
      f.deepest.clear();
    }
    if (*f.layers[i] == f.depth) {
      f.deepest.push_back(f.members[i]);
    }
  }
  std::sort(f.deepest.begin(), f.deepest.end());
}

// Ports inside, ascending by sector.
void BubbleFactsMaker::addPorts(BubbleFacts& f) const {
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    const Sector& sector = sectorAt(universe_, f.members[i]);
    if (isEntrance_[i] == 0 && sector.portClass != PORT_NONE) {
      f.ports.push_back({f.members[i], sector.portClass, sector.portUnconfirmed != 0});
    }
  }
  std::sort(f.ports.begin(), f.ports.end(),
            [](const PortFact& x, const PortFact& y) { return x.sector < y.sector; });
}

// Trading pairs inside, each once, ascending.
void BubbleFactsMaker::addPairs(BubbleFacts& f) const {
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    const std::uint16_t a = f.members[i];
    const Sector& sa = sectorAt(universe_, a);
    if (isEntrance_[i] != 0 || !isTradingPort(sa.portClass)) {
      continue;
    }
    for (const Warp& warp : outWarpsOf(universe_, a)) {
      const std::uint16_t c = warp.sector;
      const std::size_t j = memberIndex(c);
      // Each pair once, from its lower sector.
      if (c <= a || j == 0 || isEntrance_[j - 1] != 0) {
        continue;
      }
      const TradeRoute route = portPairRoute(universe_, a, c);
      if (route.pair) {
        f.pairs.push_back({a, c, route.firstSells, route.secondSells});
      }
    }
  }
  std::sort(f.pairs.begin(), f.pairs.end(), [](const TradingPairFact& x, const TradingPairFact& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
}

void BubbleFactsMaker::fillDistances(const BubbleDistances& distances, BubbleFacts& f) const {
  f.courses = distances;
  addDistance(f.distances, "Terra", distances.terra);
  addDistance(f.distances, "Stardock", distances.stardock);
  for (const std::optional<TargetCourse>& class0 : distances.class0) {
    addDistance(f.distances, "Class 0", class0);
  }
  addDistance(f.distances, "Sector", distances.fromSector);
}

}  // namespace covescope
