#include "search/candidate_growth.h"

namespace covescope {

namespace {

// A Bubble from the candidate, its extra entrances being the members from
// firstExtraEntrance on (memberCount for none).
Bubble makeBubble(const Worker& w, std::uint32_t firstExtraEntrance) {
  Bubble b = createBubble(w.entranceSector, w.rules.room);
  b.members.insert(b.members.end(), w.members.begin() + 1, w.members.begin() + w.memberCount);
  b.entrances.insert(b.entrances.end(), w.members.begin() + firstExtraEntrance,
                     w.members.begin() + w.memberCount);
  b.oneWayExits.assign(w.oneWayExits.begin(), w.oneWayExits.end());
  b.oneWayEntry = w.oneWayEntry;
  return b;
}

// The one-way-entry rule on the candidate with extra entrances from
// lastPlain + 1 on, using the marks for membership.
bool confirmCandidateEntry(const Worker& w, std::uint32_t lastPlain) {
  const std::uint16_t* first = w.members.data() + 1;
  return confirmOneWayEntry(w.universe, w.oneWayEntry, w.entranceSector, first, first + lastPlain,
                            [&](std::uint16_t s) { return w.isMember(s); });
}

// Adds X's neighbours to the candidate. False = the candidate cannot be a
// bubble. Requires X expandable, so every neighbour test passes.
//
// The capacity is tested as members join: a sector that would make the
// candidate longer than the member capacity fails it, while warps to sectors
// that are members already take no room. So a pocket is found whenever its own
// sectors fit, however many warps its members have.
bool expandSector(Worker& w, std::uint16_t x) {
  const SearchGraph& g = w.graph;
  const std::uint32_t capacity = w.rules.capacity;
  for (const Warp& warp : g.outWarps(x)) {
    if (warp.oneWay != 0) {
      w.oneWayExits.push_back(x);
      continue;
    }
    const std::uint16_t t = warp.sector;
    if (!w.isMember(t)) {
      if (w.isOutside(t) || w.memberCount >= capacity) {
        return false;
      }
      w.appendMember(t);
    }
  }
  for (std::uint32_t k = g.inBegin[x]; k < g.inBegin[x + 1]; ++k) {
    const std::uint16_t s = g.inWarps[k].sector;
    if (!w.isMember(s)) {
      if (w.isOutside(s)) {
        return false;
      }
      if (w.rules.bogus) {
        w.oneWayEntry = 1;
      } else if (w.memberCount >= capacity) {
        return false;
      } else {
        w.appendMember(s);
      }
    }
  }
  return true;
}

// After the member at k expanded: store a copy whose extra entrances are the
// members not yet expanded, when the size and entrance rules allow. False only
// when the store refused it.
bool takeSnapshot(Worker& w, std::uint32_t k, BubbleSink& sink) {
  const GrowthRules& o = w.rules;
  const std::uint32_t n = w.memberCount;
  if (n - k - 1 >= o.maxEntrances || k + 1 <= o.minSectors) {
    return true;
  }
  const auto entrances = static_cast<std::uint16_t>(n - k);
  if (!(static_cast<double>(entrances) * o.entranceMultiplier < static_cast<double>(k + 1))) {
    return true;
  }
  if (o.bogus && !confirmCandidateEntry(w, k)) {
    return true;
  }
  return sink.take(makeBubble(w, k + 1));
}

// Grows the candidate prepared by prospectEntrance breadth-first, its members
// list serving as its own queue, and stores what qualifies. False only when the
// store refused a bubble.
bool searchCandidate(Worker& w, BubbleSink& sink) {
  const GrowthRules& o = w.rules;
  const SearchGraph& g = w.graph;
  bool valid = true;
  for (std::uint32_t expandIndex = 1;; ++expandIndex) {
    const std::uint16_t s = w.members[expandIndex];
    if (g.expandable[s] == 0 || !expandSector(w, s)) {
      valid = false;
      break;
    }
    if (o.maxEntrances > 1 && !takeSnapshot(w, expandIndex, sink)) {
      return false;
    }
    if (expandIndex + 1 >= w.memberCount) {
      break;
    }
  }
  if (!valid || w.memberCount <= o.minSectors) {
    return true;
  }
  if (o.bogus && !confirmCandidateEntry(w, w.memberCount - 1)) {
    return true;
  }
  return sink.take(makeBubble(w, w.memberCount));
}

// The growth from out-warp j's target with the entrance as a member, as far as
// a verdict needs: it stops once it is too big to fit or meets a sector that
// cannot be expanded.
void computeReach(Worker& w, unsigned j) {
  const SearchGraph& g = w.graph;
  const GrowthRules& o = w.rules;
  const std::uint16_t e = w.entranceSector;
  Reach& r = w.reach[j];
  r = Reach{};
  r.known = true;
  // A sector joined other than along a two-way warp brings its whole two-way
  // component (without e) along; when that alone is too big, so is the growth.
  auto bringsTooMuch = [&](std::uint16_t s) {
    return w.forest != nullptr && twoWaySizeWithout(*w.forest, e, s) + 1 > o.capacity;
  };
  w.nextGeneration();
  w.mark[e] = w.generation;
  // The members buffer serves as the queue; no candidate is alive meanwhile.
  std::vector<std::uint16_t>& queue = w.members;
  std::uint32_t length = 0;
  // False when the growth is too big to fit.
  auto reachSector = [&](std::uint16_t s) {
    w.mark[s] = w.generation;
    if (w.slot[s] != 0) {
      r.hits = static_cast<std::uint8_t>(r.hits | (1U << (w.slot[s] - 1)));
    }
    queue[length++] = s;
    return length + 1 <= o.capacity;
  };
  const std::uint16_t t = w.targets[j];
  if (bringsTooMuch(t) || !reachSector(t)) {
    r.doomed = true;
    return;
  }
  for (std::uint32_t head = 0; head < length; ++head) {
    const std::uint16_t x = queue[head];
    if (g.expandable[x] == 0) {
      r.doomed = true;
      return;
    }
    for (const Warp& warp : g.outWarps(x)) {
      const std::uint16_t y = warp.sector;
      if (warp.oneWay != 0 || w.isMember(y)) {
        continue;
      }
      // y joins along a warp not marked one-way to another sector, a two-way
      // warp: it brings no more of its component than the growth takes in.
      if (!reachSector(y)) {
        r.doomed = true;
        return;
      }
    }
    for (std::uint32_t k = g.inBegin[x]; k < g.inBegin[x + 1]; ++k) {
      const std::uint16_t s = g.inWarps[k].sector;
      if (w.isMember(s)) {
        continue;
      }
      if (o.bogus) {
        // Does not join, but meeting an outside target this way still fails.
        if (w.slot[s] != 0) {
          r.hits = static_cast<std::uint8_t>(r.hits | (1U << (w.slot[s] - 1)));
        }
      } else if (bringsTooMuch(s) || !reachSector(s)) {
        r.doomed = true;
        return;
      }
    }
  }
  r.size = length;
}

// False when the split with these inside warps certainly stores nothing: an
// inside growth cannot close, meets an outside target, or all of them together
// stay too small. Only used with one entrance, where a candidate stores nothing
// unless it closes.
bool splitCanClose(Worker& w, std::uint8_t insideMask) {
  std::uint8_t hits = 0;
  std::uint32_t size = 1;
  for (unsigned j = 0; j < w.targetCount; ++j) {
    if (((insideMask >> j) & 1U) == 0) {
      continue;
    }
    if (!w.reach[j].known) {
      computeReach(w, j);
    }
    if (w.reach[j].doomed) {
      return false;
    }
    hits = static_cast<std::uint8_t>(hits | w.reach[j].hits);
    size += w.reach[j].size;
  }
  return (hits & w.outsideMask) == 0 && size > w.rules.minSectors;
}

// One split of the current entrance: prepare the candidate (the entrance, then
// the inside targets in out-warp order) and grow it.
bool searchSplit(Worker& w, std::uint8_t insideMask, BubbleSink& sink) {
  const std::uint8_t allWarps = static_cast<std::uint8_t>((1U << w.targetCount) - 1);
  std::uint32_t insideCount = 0;
  for (unsigned m = insideMask; m != 0; m &= m - 1) {
    ++insideCount;
  }
  if (1 + insideCount > w.rules.capacity) {
    return true;
  }
  w.outsideMask = static_cast<std::uint8_t>(allWarps & ~insideMask);
  if (w.useReach && !splitCanClose(w, insideMask)) {
    return true;
  }
  w.nextGeneration();
  w.memberCount = 0;
  w.oneWayExits.clear();
  w.oneWayEntry = 0;
  w.appendMember(w.entranceSector);
  for (unsigned j = 0; j < w.targetCount; ++j) {
    if (((insideMask >> j) & 1U) != 0) {
      w.appendMember(w.targets[j]);
    }
  }
  return searchCandidate(w, sink);
}

}  // namespace

GrowthRules growthRules(const SearchOptions& options) {
  GrowthRules r;
  r.capacity = memberCapacity(options.maxSectors, options.maxEntrances);
  r.minSectors = options.minSectors;
  r.maxEntrances = options.maxEntrances;
  r.entranceMultiplier = static_cast<double>(options.entranceMultiplier);
  r.tunnel = options.tunnel;
  r.bogus = options.bogus;
  r.room = listRoom(options);
  return r;
}

bool prospectEntrance(Worker& w, std::uint16_t e, BubbleSink& sink) {
  const SearchGraph& g = w.graph;
  w.entranceSector = e;
  const std::span<const Warp> outs = g.outWarps(e);
  w.targetCount = static_cast<unsigned>(outs.size());
  bool selfWarp = false;
  for (unsigned j = 0; j < w.targetCount; ++j) {
    w.targets[j] = outs[j].sector;
    w.slot[w.targets[j]] = static_cast<std::uint8_t>(j + 1);
    w.reach[j] = Reach{};
    selfWarp = selfWarp || w.targets[j] == e;
  }
  // A sector warping to itself would be expanded as its own inside target, which
  // the reach verdicts do not model; such an entrance is simply searched in full.
  w.useReach = w.rules.maxEntrances == 1 && !selfWarp;
  bool more = true;
  if (w.rules.tunnel) {
    for (unsigned d = 0; d < w.targetCount && more; ++d) {
      more = searchSplit(w, static_cast<std::uint8_t>(1U << d), sink);
    }
  } else if (w.targetCount >= 2) {
    const unsigned allWarps = (1U << w.targetCount) - 1;
    for (unsigned splitMask = 1; splitMask < allWarps && more; ++splitMask) {
      more = searchSplit(w, static_cast<std::uint8_t>(allWarps & ~splitMask), sink);
    }
  }
  for (unsigned j = 0; j < w.targetCount; ++j) {
    w.slot[w.targets[j]] = 0;
  }
  return more;
}

}  // namespace covescope
