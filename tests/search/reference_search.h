// Plain reference versions of prospecting and trimming for the comparison tests:
// every step done the slow, literal way (membership and outside targets by
// scanning lists, trimming by comparing every ordered pair member by member),
// with the working state kept in one record as the rules describe it. The fast
// search and trimming must store exactly what these store, in the same order,
// and print the same console text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/console.h"
#include "search/bubble.h"
#include "search/search_options.h"
#include "search/search_progress.h"
#include "universe/universe.h"

namespace covescope {

namespace reference {

inline bool listHas(const std::vector<std::uint16_t>& list, std::uint16_t s) {
  for (std::uint16_t x : list) {
    if (x == s) {
      return true;
    }
  }
  return false;
}

// The references are borrowed, so universe, store and options must outlive the record. One State
// serves a whole run: prospect and searchCandidate reset the working fields for the next split,
// while capacityRefused, once set, stays set.
struct State {
  State(const Universe& u, BubbleStore& s, const SearchOptions& o)
      : universe(u), store(s), options(o) {}
  const Universe& universe;
  BubbleStore& store;
  const SearchOptions& options;
  std::uint32_t capacity() const {
    return std::uint32_t{options.maxSectors} + std::uint32_t{options.maxEntrances};
  }
  std::vector<std::uint16_t> outsideWarps;
  std::uint16_t entranceSector = 0;
  std::uint16_t previousSector = 0;
  std::uint32_t expandIndex = 0;
  Bubble candidate;
  bool candidateValid = false;
  bool expansionDone = false;
  // Set if a split's own members were ever refused for capacity, which the
  // test of the split's size must make impossible.
  bool capacityRefused = false;
};

// False, s not stored, when the members would outgrow the capacity.
inline bool appendMember(State& st, Bubble& b, std::uint16_t s) {
  if (b.members.size() + 1 > st.capacity()) {
    return false;
  }
  b.members.push_back(s);
  return true;
}

// oneWayEntry is set while the bubble still grows, and the sector behind it may become a member
// later, so the in-warps are checked again against the finished list. Entrances do not count;
// starting at 1 passes over the first of them.
inline bool confirmOneWayEntry(const Universe& u, const Bubble& b) {
  if (b.oneWayEntry == 0) {
    return false;
  }
  for (std::size_t i = 1; i < b.members.size(); ++i) {
    const std::uint16_t s = b.members[i];
    if (listHas(b.entrances, s)) {
      continue;
    }
    for (const Warp& w : inWarpsOf(u, s)) {
      if (w.oneWay == 1 && !listHas(b.members, w.sector)) {
        return true;
      }
    }
  }
  return false;
}

// False rejects the split and may leave the candidate half extended. p is the sector expanded just
// before x and already a member; new sectors go to the end of the list, where searchCandidate
// reaches them in turn.
inline bool expandSector(State& st, std::uint16_t p, std::uint16_t x) {
  Bubble& c = st.candidate;
  const SearchOptions& o = st.options;
  for (const Warp& w : outWarpsOf(st.universe, x)) {
    const Sector& t = sectorAt(st.universe, w.sector);
    const bool neighbourOk = o.avoidUnexplored ? t.explored != 0 : t.outCount > 0;
    if (!neighbourOk) {
      return false;
    }
    if (w.oneWay == 1) {
      c.oneWayExits.push_back(x);
    } else if (w.sector != p && !listHas(c.members, w.sector)) {
      if (listHas(st.outsideWarps, w.sector)) {
        return false;
      }
      if (!appendMember(st, c, w.sector)) {
        return false;
      }
    }
  }
  // With the one-way marks set, two-way partners have been added above, so the sources left here
  // have one-way warps in. Under bogus they stay outside and are only noted; otherwise they join
  // and are expanded too.
  for (const Warp& v : inWarpsOf(st.universe, x)) {
    if (v.sector == p || listHas(c.members, v.sector)) {
      continue;
    }
    if (listHas(st.outsideWarps, v.sector)) {
      return false;
    }
    if (o.bogus) {
      c.oneWayEntry = 1;
    } else if (!appendMember(st, c, v.sector)) {
      return false;
    }
  }
  return true;
}

// False when the store refused a bubble (message printed).
inline bool store(State& st, Bubble&& b) {
  if (!addBubble(st.store, std::move(b))) {
    printStoreFull(st.store.capacity);
    return false;
  }
  return true;
}

// Expands the members in list order while the list grows. expandIndex must point at an existing
// member on entry, which prospect ensures by putting at least one sector inside. False means only
// that the store is full; a rejected split returns true, and snapshots stored before the rejection
// stay.
inline bool searchCandidate(State& st) {
  const SearchOptions& o = st.options;
  st.previousSector = st.entranceSector;
  st.candidateValid = true;
  st.expansionDone = false;
  do {
    const std::uint16_t s = st.candidate.members[st.expandIndex];
    const Sector& ss = sectorAt(st.universe, s);
    // Sectors that prospect put inside and sources of one-way warps joined without the neighbour
    // test in expandSector, so they are tested here when their turn comes.
    const bool memberOk =
        o.avoidUnexplored ? ss.explored != 0 : (ss.explored != 0 || ss.outCount > 0);
    if (!memberOk) {
      st.candidateValid = false;
      break;
    }
    if (!expandSector(st, st.previousSector, s)) {
      st.candidateValid = false;
      st.expansionDone = true;
    } else if (o.maxEntrances > 1) {
      const std::uint32_t k = st.expandIndex;
      const auto n = static_cast<std::uint32_t>(st.candidate.members.size());
      const auto entrances = static_cast<std::uint16_t>(n - k);
      // Members 0..k are expanded; the n-k-1 after them are still open and become extra entrances
      // beside the first. With k = 5, n = 7, multiplier 2, minSectors 5 and maxEntrances 2 there
      // are 2 entrances: 4 < 6, 6 > 5 and 1 < 2, so a snapshot is stored.
      if (static_cast<double>(entrances) * static_cast<double>(o.entranceMultiplier) <
              static_cast<double>(k + 1) &&
          k + 1 > o.minSectors && n - k - 1 < o.maxEntrances) {
        Bubble copy = copyBubble(st.candidate, listRoom(o));
        for (std::uint32_t i = k + 1; i < n; ++i) {
          copy.entrances.push_back(st.candidate.members[i]);
        }
        if (!o.bogus || reference::confirmOneWayEntry(st.universe, copy)) {
          if (!store(st, std::move(copy))) {
            return false;
          }
        }
      }
    }
    st.previousSector = s;
    st.expandIndex += 1;
    if (st.expandIndex >= st.candidate.members.size()) {
      st.expansionDone = true;
    }
  } while (!st.expansionDone);
  // The closed bubble comes after its snapshots. The last snapshot can be identical to it, when
  // nothing was open any more (n = k+1); trim then drops the earlier one.
  if (st.candidateValid && st.candidate.members.size() > o.minSectors) {
    if (!o.bogus || reference::confirmOneWayEntry(st.universe, st.candidate)) {
      if (!store(st, std::move(st.candidate))) {
        return false;
      }
    }
  }
  st.outsideWarps.clear();
  return true;
}

// Prospecting as the rules describe it, without the keyboard and the pause.
// Returns false if an append was ever refused for capacity.
inline bool prospect(const Universe& u, BubbleStore& potential, const SearchOptions& o) {
  State st(u, potential, o);
  for (std::uint32_t e = 1; e <= u.sectorCount; ++e) {
    if (!o.quiet && (e % 10 == 0 || e == u.sectorCount)) {
      showCount(e);
    }
    const Sector& entrance = sectorAt(u, e);
    const unsigned n = entrance.outCount;
    st.entranceSector = static_cast<std::uint16_t>(e);
    std::vector<std::uint8_t> splits;  // bit j set: warp j outside
    if (o.tunnel) {
      for (unsigned d = 0; d < n; ++d) {
        // Exactly one warp stays inside: with n = 3 and d = 1 the mask is 101 in binary, so warps
        // 0 and 2 are outside.
        splits.push_back(static_cast<std::uint8_t>(((1U << n) - 1) & ~(1U << d)));
      }
    } else if (n >= 2) {
      // Mask 0 would leave nothing outside and the full mask nothing inside, so n = 3 gives the
      // masks 1 to 6. Their order decides the order in the store.
      for (unsigned mask = 1; mask <= (1U << n) - 2; ++mask) {
        splits.push_back(static_cast<std::uint8_t>(mask));
      }
    }
    for (std::uint8_t mask : splits) {
      unsigned inside = 0;
      for (unsigned j = 0; j < n; ++j) {
        inside += ((mask >> j) & 1U) == 0 ? 1 : 0;
      }
      if (1 + inside > st.capacity()) {
        continue;
      }
      // The last candidate may have been moved into the store, so a fresh one is made. Index 1
      // passes over the entrance, whose warps the split itself deals out.
      st.candidate = createBubble(static_cast<std::uint16_t>(e), listRoom(o));
      st.expandIndex = 1;
      st.outsideWarps.clear();
      for (unsigned j = 0; j < n; ++j) {
        if (((mask >> j) & 1U) != 0) {
          st.outsideWarps.push_back(outWarpsOf(u, e)[j].sector);
        } else {
          st.capacityRefused =
              st.capacityRefused || !appendMember(st, st.candidate, outWarpsOf(u, e)[j].sector);
        }
      }
      if (!searchCandidate(st)) {
        // A full store ends the run without the closing count and does not by itself make the
        // result false.
        return !st.capacityRefused;
      }
    }
  }
  if (!o.quiet) {
    showCount(u.sectorCount);
  }
  return !st.capacityRefused;
}

// Members must agree in order, but only the numbers of exits and entrances are compared: 1,2,3
// with exit 2 is the same as 1,2,3 with exit 3.
inline bool sameBubble(const Bubble& a, const Bubble& b) {
  if (a.members.size() != b.members.size() || a.oneWayExits.size() != b.oneWayExits.size() ||
      a.entrances.size() != b.entrances.size() || a.oneWayEntry != b.oneWayEntry) {
    return false;
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i] != b.members[i]) {
      return false;
    }
  }
  return true;
}

// Member order is ignored. The size test matters because a sector can be listed twice: 5,6 holds
// both sectors of 5,6,5 but does not cover it.
inline bool coversBubble(const Bubble& big, const Bubble& small) {
  if (big.members.size() < small.members.size()) {
    return false;
  }
  for (std::uint16_t s : small.members) {
    if (!listHas(big.members, s)) {
      return false;
    }
  }
  return big.entrances.size() <= small.entrances.size();
}

// Every ordered pair compared.
inline void trim(const BubbleStore& p, BubbleStore& f) {
  // Bubbles are compared with p, not with what was kept, so one that is dropped itself still drops
  // others. A refusal by f goes unnoticed, so f needs room for the survivors.
  for (std::size_t i = 0; i < p.items.size(); ++i) {
    bool keep = true;
    for (std::size_t j = 0; j < p.items.size() && keep; ++j) {
      if (j == i) {
        continue;
      }
      // Identical bubbles also cover each other, so this test must come first, or both copies
      // would go.
      if (reference::sameBubble(p.items[i], p.items[j])) {
        if (j > i) {
          keep = false;
        }
      } else if (reference::coversBubble(p.items[j], p.items[i])) {
        keep = false;
      }
    }
    if (keep) {
      addBubble(f, copyBubble(p.items[i]));
    }
  }
}

}  // namespace reference

}  // namespace covescope
