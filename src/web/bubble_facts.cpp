/*
 * Gathers what can be told of a bubble: its members, walls, layers, ports, trading pairs, warps,
 * distances and courses. buildTargetTables prepares course tables once for the sectors distances
 * are measured to, and a BubbleFactsMaker then turns one bubble at a time into a BubbleFacts,
 * reusing its slot array and its walk between bubbles. Within make the steps share the member
 * slots and build on each other's results, so their order matters. addOverlaps comes last, over
 * the finished list, because it compares the member lists of all bubbles.
 */
#include "web/bubble_facts.h"

#include <algorithm>
#include <atomic>

#include "base/parallel.h"
#include "base/platform.h"
#include "report/distances.h"
#include "universe/port_trade.h"
#include "universe/sector_facts.h"

namespace covescope {

// A sector counts as known when it has a warp in either direction, so one seen merely as another's
// target counts too. Reading the in-warps may build their lists first if warps were logged since
// the last read.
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
  // A target without a course gets no row, so the list may be shorter than the set of targets.
  if (!course) {
    return;
  }
  const CourseFigure& figure = course->figure;
  out.push_back({target, course->target, courseFigureText(figure), figure.there, figure.back});
}

bool inUniverse(const Universe& universe, std::uint32_t s) {
  return s >= 1 && s <= universe.sectorCount;
}

// The nearest entrance of one way: the fewest warps, the earlier entrance on a
// tie.
void takeNearer(std::optional<WayFact>& best, const std::optional<std::uint32_t>& warps,
                std::uint16_t entrance) {
  // A missing count leaves the best as it was, and the strict comparison is what lets the earlier
  // entrance win a tie.
  if (warps && (!best || *warps < best->warps)) {
    best = WayFact{*warps, entrance};
  }
}

}  // namespace

// Collects the wanted sectors, builds one course table for each distinct one, then fills the two
// lists with pointers into those tables. The tables vector must not be resized afterwards, since
// targets and courseStarts point into its elements. A fromSector of 0 means no such sector was
// given.
std::unique_ptr<TargetTables> buildTargetTables(const Universe& universe,
                                                std::uint16_t fromSector) {
  auto tables = std::make_unique<TargetTables>();
  std::vector<std::uint16_t> sectors = {TERRA_SECTOR};
  if (universe.stardockSector != 0) {
    sectors.push_back(universe.stardockSector);
  }
  for (std::uint16_t class0 : universe.class0Sectors) {
    if (class0 != 0) {
      sectors.push_back(class0);
    }
  }
  if (fromSector != 0) {
    sectors.push_back(fromSector);
  }
  // Every table first, so that the pointers below stay valid: one per sector,
  // built side by side on the run's pool (each walks the whole universe, and
  // none depends on another).
  std::vector<std::uint16_t> distinct;
  for (std::uint16_t s : sectors) {
    // Sectors that play two parts share one table: if the Stardock is also fromSector, both
    // entries point to the same one. A number beyond the universe gets no table here, and its
    // entry carries a null pointer later.
    if (inUniverse(universe, s) &&
        std::find(distinct.begin(), distinct.end(), s) == distinct.end()) {
      distinct.push_back(s);
    }
  }
  // Sized before the work starts, so that the workers assign to existing elements and nothing
  // moves under them.
  tables->tables.resize(distinct.size());
  std::atomic<std::size_t> next{0};
  runSharedWork(
      static_cast<unsigned>(std::min<std::size_t>(availableProcessors(), distinct.size())), [&] {
        // The atomic counter hands each index to one worker, so no two write the same element. A
        // worker stops when it draws an index past the end.
        for (std::size_t i = next++; i < distinct.size(); i = next++) {
          tables->tables[i] = buildCourseTable(universe, distinct[i]);
        }
      });
  auto tableOf = [&](std::uint16_t s) -> const CourseTable* {
    for (const CourseTable& table : tables->tables) {
      if (table.target == s) {
        return &table;
      }
    }
    return nullptr;  // outside the universe
  };
  auto add = [&](std::vector<DistanceTarget>& to, const char* name, std::uint16_t s) {
    to.push_back({name, s, tableOf(s)});
  };
  add(tables->targets, "Terra", TERRA_SECTOR);
  // The Stardock takes Terra's place as a course start when it is known, while Terra remains a
  // distance target either way.
  if (universe.stardockSector != 0) {
    add(tables->targets, "Stardock", universe.stardockSector);
    add(tables->courseStarts, "Stardock", universe.stardockSector);
  } else {
    add(tables->courseStarts, "Terra", TERRA_SECTOR);
  }
  for (std::uint16_t class0 : universe.class0Sectors) {
    if (class0 != 0) {
      add(tables->targets, "Class 0", class0);
    }
  }
  if (fromSector != 0) {
    add(tables->targets, "Sector", fromSector);
    add(tables->courseStarts, "Sector", fromSector);
  }
  return tables;
}

// The slots hold one entry per sector at index sector - 1, all 0 at first. addMembers relies on
// finding them 0, and make restores that state before it returns.
BubbleFactsMaker::BubbleFactsMaker(const Universe& universe, std::uint32_t knownSectors,
                                   const TargetTables* targets)
    : universe_(universe),
      knownSectors_(knownSectors),
      targets_(targets),
      slot_(universe.sectorCount, 0),
      walk_(universe) {}

BubbleFacts BubbleFactsMaker::make(const Bubble& b, std::uint32_t number,
                                   const BubbleDistances& distances) {
  BubbleFacts f;
  f.number = number;
  f.entrances = b.entrances;
  // The entrances belong to the bubble's members but are left out of its size: 12 members with 2
  // entrances give a size of 10.
  f.size = static_cast<std::uint32_t>(b.memberCount() - b.entranceCount());
  // Must come first: the later steps tell inside from outside by the slots marked here. Likewise
  // addWalls precedes addMarks, which reads the one-way entries, and addPorts precedes
  // addSectorFacts, which fills in the stock of the ports found.
  addMembers(b, f);
  addWalls(f);
  addMarks(f);
  addLayers(f);
  addPorts(f);
  addPairs(f);
  addSectorFacts(f);
  addReportDistances(f, distances);
  addWarps(f);
  addTargetDistances(f);
  addRoutes(f);
  // Clearing just the members' slots costs in proportion to the bubble, not the universe. A slot
  // left set would make addMembers drop that sector from the next bubble.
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
      // The slot is the position in f.members plus one, so the first member gets 1 and 0 is left
      // to mean "not a member".
      slot_[s - 1] = static_cast<std::uint32_t>(f.members.size());
    }
  }
  // Runs parallel to f.members: entry i belongs to member i, so a slot value needs 1 taken off
  // before it is used here.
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
      // The oneWay flag is written by setOneWayStatus; until that pass has run it is 0 on warps
      // added by the readers, and no exit would be found here.
      if (warp.oneWay != 0 && memberIndex(warp.sector) == 0) {
        f.oneWayExits.push_back({s, warp.sector});
      }
    }
    if (isEntrance_[i] == 0) {
      for (const Warp& warp : inWarpsOf(universe_, s)) {
        // The flag is not consulted on this side: a warp from outside into an inner member is an
        // entry whatever its oneWay says.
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
    // An equality test, not a bit test: a sector known from a plot and also from a sector capture
    // holds 4 + 2 = 6 and is not marked.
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
  // Widened to 64 bits so that doubling cannot overflow. Exactly half does not count: of 1000
  // known sectors, a size of 500 leaves the mark off and 501 sets it.
  f.marks.overHalf = std::uint64_t{f.size} * 2 > knownSectors_;
}

// Layers: from the primary entrance along the bubble's own out-warps, the
// course a ship inside would fly; then the depth and the deepest sectors
// inside.
void BubbleFactsMaker::addLayers(BubbleFacts& f) {
  const std::size_t count = f.members.size();
  // A layer stays empty for a member that the primary entrance cannot reach through members alone.
  f.layers.assign(count, std::nullopt);
  if (count != 0) {
    // The walker is shared by all bubbles this maker handles, so the last walk must be forgotten
    // before a new start is given.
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
    // A deeper layer discards the sectors collected so far, and the next test then adds the
    // current one. Inner layers 1, 3, 2, 3 in member order leave depth 3 with the second and
    // fourth of them.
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
      PortFact& port = f.ports.emplace_back();
      port.sector = f.members[i];
      port.portClass = sector.portClass;
      port.unconfirmed = sector.portUnconfirmed != 0;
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
      // A 1-based position, 0 for a sector outside, hence the j - 1 below, which is reached after
      // j == 0 has been ruled out.
      const std::size_t j = memberIndex(c);
      // Each pair once, from its lower sector.
      if (c <= a || j == 0 || isEntrance_[j - 1] != 0) {
        continue;
      }
      const TradeRoute route = portPairRoute(universe_, a, c);
      if (route.pair) {
        f.pairs.push_back({a, c, route.firstSells, route.secondSells,
                           pairStockOf(universe_, a, c, route.firstSells, route.secondSells)});
      }
    }
  }
  std::sort(f.pairs.begin(), f.pairs.end(), [](const TradingPairFact& x, const TradingPairFact& y) {
    return x.first != y.first ? x.first < y.first : x.second < y.second;
  });
}

// Whether a member's facts tell anything at all: a known value or a time.
static bool tellsSomething(const SectorFacts& f) {
  // Each value is judged by the update time of its own group: sector values by sectorUpdate, port
  // amounts and percentages by portUpdate.
  const std::int32_t st = f.sectorUpdate;
  const std::int32_t pt = f.portUpdate;
  bool any = st != FACT_TIME_NEVER || pt != FACT_TIME_NEVER || factKnown(f.fighters, st) ||
             factKnown(f.fighterType, st) || factKnown(f.armidMines, st) ||
             factKnown(f.limpetMines, st) || factKnown(f.density, st) || factKnown(f.anomaly, st) ||
             factKnown(f.navHaz, st);
  for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
    any = any || factKnown(f.portAmount[c], pt) || factKnown(f.portPercent[c], pt);
  }
  return any;
}

// Costs nothing beyond one test when the universe holds no facts.
void BubbleFactsMaker::addSectorFacts(BubbleFacts& f) const {
  if (!holdsSectorFacts(universe_)) {
    return;
  }
  for (PortFact& port : f.ports) {
    const SectorFacts* facts = sectorFactsOf(universe_, port.sector);
    for (unsigned c = 0; c < COMMODITY_COUNT; ++c) {
      port.stock[c] = commodityStock(facts, c);
    }
  }
  for (std::uint16_t s : f.members) {
    const SectorFacts* facts = sectorFactsOf(universe_, s);
    if (facts == nullptr || !tellsSomething(*facts)) {
      continue;
    }
    f.sectorFacts.push_back({s, *facts});
    const std::int32_t st = facts->sectorUpdate;
    // The value is looked at after it is found to be known, so an unknown one cannot set the mark.
    // Once set by one member, the mark stays set for the bubble.
    f.marks.fighters = f.marks.fighters || (factKnown(facts->fighters, st) && facts->fighters > 0);
    f.marks.mines = f.marks.mines || (factKnown(facts->armidMines, st) && facts->armidMines > 0) ||
                    (factKnown(facts->limpetMines, st) && facts->limpetMines > 0);
  }
  // Besides giving the order, sorting brings equal sectors next to each other, which std::unique
  // needs to find them.
  std::sort(f.sectorFacts.begin(), f.sectorFacts.end(),
            [](const MemberFacts& x, const MemberFacts& y) { return x.sector < y.sector; });
  // A member list may name a sector twice (a self-warp at the entrance).
  f.sectorFacts.erase(
      std::unique(f.sectorFacts.begin(), f.sectorFacts.end(),
                  [](const MemberFacts& x, const MemberFacts& y) { return x.sector == y.sector; }),
      f.sectorFacts.end());
}

// The bubble's own warps and those that leave it from an entrance. A two-way
// pair is met from both sides; its lower sector takes it.
void BubbleFactsMaker::addWarps(BubbleFacts& f) const {
  for (std::uint16_t s : f.members) {
    for (const Warp& warp : outWarpsOf(universe_, s)) {
      const std::uint16_t to = warp.sector;
      if (to == s || memberIndex(to) == 0) {
        continue;
      }
      const bool twoWay = hasOutWarp(sectorAt(universe_, to), s);
      // With warps 10->20 and 20->10, sector 10 records the pair and sector 20 skips it. A lone
      // 20->10 is recorded from 20, although 20 is the higher, because nothing would be met from
      // the other side.
      if (!twoWay || s < to) {
        f.warps.inside.push_back({s, to, twoWay});
      }
    }
  }
  std::sort(f.warps.inside.begin(), f.warps.inside.end(), [](const WarpLink& x, const WarpLink& y) {
    return x.from != y.from ? x.from < y.from : x.to < y.to;
  });
  // Not sorted like the inside warps: these follow the order of the entrances and, within one, the
  // stored order of its warps.
  for (std::uint16_t e : f.entrances) {
    for (const Warp& warp : outWarpsOf(universe_, e)) {
      if (memberIndex(warp.sector) == 0) {
        f.warps.out.push_back({e, warp.sector, hasOutWarp(sectorAt(universe_, warp.sector), e)});
      }
    }
  }
}

void BubbleFactsMaker::addTargetDistances(BubbleFacts& f) const {
  if (targets_ == nullptr) {
    return;
  }
  for (const DistanceTarget& target : targets_->targets) {
    TargetDistanceFact d;
    d.target = target.name;
    d.sector = target.sector;
    d.byEntrance.reserve(f.entrances.size());
    for (std::uint16_t e : f.entrances) {
      EntranceWays ways;
      ways.entrance = e;
      // Without a table both ways stay empty, yet the target still gets its row, with an entry for
      // each entrance.
      if (target.table != nullptr) {
        ways.there = warpsToTarget(*target.table, e);
        ways.back = warpsFromTarget(*target.table, e);
      }
      // The two ways are chosen apart, so they may name different entrances: with 3 there and 9
      // back at one, 5 and 4 at another, the best are 3 by the first and 4 by the second.
      takeNearer(d.there, ways.there, e);
      takeNearer(d.back, ways.back, e);
      d.byEntrance.push_back(ways);
    }
    f.targetDistances.push_back(std::move(d));
  }
}

// Out from the start to the entrance it reaches first, and home from the
// entrance nearest to it.
void BubbleFactsMaker::addRoutes(BubbleFacts& f) const {
  if (targets_ == nullptr) {
    return;
  }
  for (const DistanceTarget& start : targets_->courseStarts) {
    CourseFact course;
    course.from = start.name;
    course.start = start.sector;
    if (start.table != nullptr) {
      std::optional<WayFact> out;
      std::optional<WayFact> home;
      for (std::uint16_t e : f.entrances) {
        // The table belongs to the start here, so flying out to the bubble is the way from the
        // table's target and flying home is the way to it.
        takeNearer(out, warpsFromTarget(*start.table, e), e);
        takeNearer(home, warpsToTarget(*start.table, e), e);
      }
      if (out) {
        course.there = courseFromTarget(*start.table, out->entrance);
      }
      if (home) {
        course.back = courseToTarget(*start.table, home->entrance);
      }
    }
    // A start that reaches no entrance, or has no table, still gets its entry, with the courses
    // left unset.
    f.routes.push_back(std::move(course));
  }
}

void addReportDistances(BubbleFacts& f, const BubbleDistances& distances) {
  f.courses = distances;
  // Emptied first, so that calling this again on the same facts replaces the rows instead of
  // adding to them.
  f.distances.clear();
  addDistance(f.distances, "Terra", distances.terra);
  addDistance(f.distances, "Stardock", distances.stardock);
  for (const std::optional<TargetCourse>& class0 : distances.class0) {
    addDistance(f.distances, "Class 0", class0);
  }
  addDistance(f.distances, "Sector", distances.fromSector);
}

void addOverlaps(std::vector<BubbleFacts>& facts) {
  // The bubbles holding each sector, as one array cut at `start` (the
  // members of a bubble are each once), then per bubble a count of the
  // members it shares with each other bubble.
  std::uint32_t highest = 0;
  for (const BubbleFacts& f : facts) {
    for (std::uint16_t s : f.members) {
      highest = std::max<std::uint32_t>(highest, s);
    }
  }
  // The extra two entries make room for index highest + 1, which both the count below and the end
  // of the highest sector's range use.
  std::vector<std::size_t> start(std::size_t{highest} + 2, 0);
  for (const BubbleFacts& f : facts) {
    for (std::uint16_t s : f.members) {
      // Counted one place up, so that the running sum turns counts into beginnings. Bubbles {2, 3}
      // and {3} give 0, 0, 0, 1, 3: sector 2 owns holders[0], and sector 3 owns holders[1] and
      // holders[2].
      ++start[s + 1U];
    }
  }
  for (std::size_t i = 1; i < start.size(); ++i) {
    start[i] += start[i - 1];
  }
  std::vector<std::uint32_t> holders(start.back());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < facts.size(); ++i) {
    for (std::uint16_t s : facts[i].members) {
      holders[fill[s]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::vector<std::uint32_t> shared(facts.size(), 0);
  std::vector<std::uint32_t> met;
  for (std::size_t i = 0; i < facts.size(); ++i) {
    BubbleFacts& f = facts[i];
    met.clear();
    for (std::uint16_t s : f.members) {
      for (std::size_t k = start[s]; k < start[s + 1U]; ++k) {
        const std::uint32_t other = holders[k];
        // The count before the increment is 0 at the first shared member alone, so each other
        // bubble enters `met` once.
        if (other != i && shared[other]++ == 0) {
          met.push_back(other);
        }
      }
    }
    std::sort(met.begin(), met.end());
    for (std::uint32_t other : met) {
      const std::size_t common = shared[other];
      // Sharing as many members as a bubble has means it lies wholly in the other. Two bubbles
      // with the same members therefore appear in both the contains and inside lists of each
      // other.
      const bool holdsOther = common == facts[other].members.size();
      const bool heldByOther = common == f.members.size();
      if (holdsOther) {
        // Bubbles are named by their position in `facts` plus one, so the vector must be in the
        // order of the bubble numbers.
        f.overlaps.contains.push_back(other + 1);
      }
      if (heldByOther) {
        f.overlaps.inside.push_back(other + 1);
      }
      if (!holdsOther && !heldByOther) {
        f.overlaps.overlaps.push_back(other + 1);
      }
      // Resetting just the counts that were touched readies the array for the next bubble without
      // clearing all of it.
      shared[other] = 0;
    }
  }
}

}  // namespace covescope
