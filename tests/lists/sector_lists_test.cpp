// The definitions of the lists, checked against direct counts with plain
// neighbour sets on generated universes, and the cases a generated universe
// rarely makes.
#include "lists/sector_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "lists/lists_fixture.h"
#include "search/random_universe.h"
#include "universe/port_trade.h"
#include "universe/sector_facts.h"

namespace covescope {

namespace {

using Neighbours = std::vector<std::set<std::uint16_t>>;  // index = sector

Neighbours neighbourSets(const Universe& u) {
  Neighbours sets(u.sectorCount + 1);
  for (std::uint16_t s = 1; s <= u.sectorCount; ++s) {
    for (const Warp& w : outWarpsOf(u, s)) {
      const std::uint16_t t = w.sector;
      if (t != s) {
        sets[s].insert(t);
        sets[t].insert(s);
      }
    }
  }
  return sets;
}

bool warps(const Universe& u, std::uint16_t a, std::uint16_t b) {
  return hasOutWarp(sectorAt(u, a), b);
}
bool twoWay(const Universe& u, std::uint16_t a, std::uint16_t b) {
  return warps(u, a, b) && warps(u, b, a);
}

// Tunnels found another way: the sectors of two neighbours fall into runs
// (joined components); a run that is not a ring has two links out of it, and
// it is a tunnel when it has two or more sectors, every link of it is two-way
// and both links out lead to sectors of three or more neighbours.
std::set<std::uint16_t> referenceTunnelSectors(const Universe& u, const Neighbours& n,
                                               std::size_t& tunnelCount) {
  std::set<std::uint16_t> result;
  std::vector<int> run(u.sectorCount + 1, -1);
  int runs = 0;
  tunnelCount = 0;
  for (std::uint16_t s = 1; s <= u.sectorCount; ++s) {
    if (n[s].size() != 2 || run[s] >= 0) {
      continue;
    }
    std::vector<std::uint16_t> members;
    std::vector<std::uint16_t> stack = {s};
    run[s] = runs;
    while (!stack.empty()) {
      const std::uint16_t x = stack.back();
      stack.pop_back();
      members.push_back(x);
      for (std::uint16_t y : n[x]) {
        if (n[y].size() == 2 && run[y] < 0) {
          run[y] = runs;
          stack.push_back(y);
        }
      }
    }
    ++runs;
    std::vector<std::uint16_t> outside;
    bool allTwoWay = true;
    for (std::uint16_t x : members) {
      for (std::uint16_t y : n[x]) {
        allTwoWay = allTwoWay && twoWay(u, x, y);
        if (n[y].size() != 2) {
          outside.push_back(y);
        }
      }
    }
    if (members.size() >= 2 && outside.size() == 2 && allTwoWay && n[outside[0]].size() >= 3 &&
        n[outside[1]].size() >= 3) {
      ++tunnelCount;
      result.insert(members.begin(), members.end());
    }
  }
  return result;
}

void expectListsMatchDefinitions(const Universe& u, const SectorLists& lists) {
  const Neighbours n = neighbourSets(u);
  for (std::uint16_t s = 1; s <= u.sectorCount; ++s) {
    ASSERT_EQ(countNeighbours(u, s), n[s].size()) << "sector " << s;
  }

  // Dead ends: exactly the sectors of one neighbour, each once.
  std::set<std::uint16_t> listed;
  std::set<std::uint16_t> corridorSectors;
  for (const DeadEnd& d : lists.deadEnds) {
    EXPECT_TRUE(listed.insert(d.sector).second) << "dead end listed twice: " << d.sector;
    ASSERT_EQ(n[d.sector].size(), 1U) << "dead end " << d.sector;
    const auto corridor = corridorOf(lists, d);
    ASSERT_EQ(corridor.size(), d.length);
    ASSERT_EQ(corridor.front(), d.sector);
    std::uint32_t unexplored = 0;
    bool allTwoWay = true;
    for (std::size_t i = 0; i < corridor.size(); ++i) {
      corridorSectors.insert(corridor[i]);
      unexplored += sectorAt(u, corridor[i]).explored == 0 ? 1 : 0;
      if (i > 0) {
        EXPECT_EQ(n[corridor[i]].size(), 2U) << "corridor of " << d.sector;
        EXPECT_EQ(n[corridor[i]].count(corridor[i - 1]), 1U) << "corridor of " << d.sector;
        allTwoWay = allTwoWay && twoWay(u, corridor[i - 1], corridor[i]);
      }
    }
    EXPECT_EQ(d.unexplored, unexplored);
    // Where the walk stopped: the neighbour of the last sector not walked.
    std::uint16_t stop = 0;
    for (std::uint16_t y : n[corridor.back()]) {
      if (corridor.size() == 1 || y != corridor[corridor.size() - 2]) {
        stop = y;
      }
    }
    ASSERT_NE(stop, 0);
    EXPECT_NE(n[stop].size(), 2U) << "corridor of " << d.sector << " stops early";
    EXPECT_EQ(d.mouth, n[stop].size() >= 3 ? stop : 0) << "dead end " << d.sector;
    allTwoWay = allTwoWay && twoWay(u, corridor.back(), stop);
    EXPECT_EQ(d.allTwoWay, allTwoWay) << "dead end " << d.sector;
  }
  for (std::uint16_t s = 1; s <= u.sectorCount; ++s) {
    if (n[s].size() == 1) {
      EXPECT_EQ(listed.count(s), 1U) << "dead end not listed: " << s;
    }
  }

  // Tunnels: chains of two-neighbour sectors joined two-way, disjoint from
  // the corridors and from each other, as the reference finds them.
  std::set<std::uint16_t> tunnelSectors;
  for (const Tunnel& t : lists.tunnels) {
    const auto chain = chainOf(lists, t);
    ASSERT_GE(chain.size(), 2U);
    EXPECT_LE(t.mouths[0], t.mouths[1]);
    EXPECT_TRUE(twoWay(u, t.mouths[0], chain.front()));
    EXPECT_TRUE(twoWay(u, chain.back(), t.mouths[1]));
    EXPECT_GE(n[t.mouths[0]].size(), 3U);
    EXPECT_GE(n[t.mouths[1]].size(), 3U);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      EXPECT_EQ(n[chain[i]].size(), 2U);
      EXPECT_EQ(corridorSectors.count(chain[i]), 0U) << "tunnel sector in a corridor";
      EXPECT_TRUE(tunnelSectors.insert(chain[i]).second) << "sector in two tunnels";
      if (i > 0) {
        EXPECT_TRUE(twoWay(u, chain[i - 1], chain[i]));
      }
    }
  }
  std::size_t referenceCount = 0;
  EXPECT_EQ(tunnelSectors, referenceTunnelSectors(u, n, referenceCount));
  EXPECT_EQ(lists.tunnels.size(), referenceCount);

  // One-way warps: every warp with no way back into a sector whose warps are
  // known, each once.
  std::set<std::pair<std::uint16_t, std::uint16_t>> oneWay;
  for (std::uint16_t a = 1; a <= u.sectorCount; ++a) {
    for (const Warp& w : outWarpsOf(u, a)) {
      const std::uint16_t b = w.sector;
      if (b != a && sectorAt(u, b).outCount > 0 && !warps(u, b, a)) {
        oneWay.insert({a, b});
      }
    }
  }
  std::set<std::pair<std::uint16_t, std::uint16_t>> listedOneWay;
  for (const OneWayWarp& w : lists.oneWayWarps) {
    EXPECT_TRUE(listedOneWay.insert({w.from, w.to}).second);
  }
  EXPECT_EQ(listedOneWay, oneWay);

  // Port pairs: two-way neighbours that trade, each pair once, lower first.
  std::set<std::pair<std::uint16_t, std::uint16_t>> pairs;
  for (std::uint16_t a = 1; a <= u.sectorCount; ++a) {
    for (std::uint16_t b : n[a]) {
      if (a < b && twoWay(u, a, b) &&
          tradeRoute(sectorAt(u, a).portClass, sectorAt(u, b).portClass).pair) {
        pairs.insert({a, b});
      }
    }
  }
  std::set<std::pair<std::uint16_t, std::uint16_t>> listedPairs;
  for (const PortPair& p : lists.portPairs) {
    EXPECT_TRUE(listedPairs.insert({p.sectors[0], p.sectors[1]}).second);
  }
  EXPECT_EQ(listedPairs, pairs);
}

// Breadth-first from Terra, for the sort by distance.
std::vector<std::uint16_t> referenceTerra(const Universe& u) {
  std::vector<std::uint16_t> d(u.sectorCount + 1, NO_TERRA_COURSE);
  std::vector<std::uint16_t> queue = {1};
  d[1] = 0;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    for (const Warp& w : outWarpsOf(u, queue[i])) {
      const std::uint16_t t = w.sector;
      if (d[t] == NO_TERRA_COURSE) {
        d[t] = static_cast<std::uint16_t>(d[queue[i]] + 1);
        queue.push_back(t);
      }
    }
  }
  return d;
}

Universe randomUniverseWithPorts(const RandomUniverseShape& shape) {
  Universe u = buildRandomUniverse(shape);
  TestRandom rng(shape.seed);
  for (std::uint16_t s = 1; s <= u.sectorCount; ++s) {
    if (rng.chance(40)) {
      sectorAt(u, s).portClass = static_cast<std::uint8_t>(1 + rng.below(8));
    }
  }
  return u;
}

TEST(SectorLists, GeneratedUniversesMatchTheDefinitions) {
  const RandomUniverseShape shapes[] = {
      {200, 1, 12, 9, true, 0},   {200, 2, 30, 6, true, 3},  {500, 3, 40, 12, false, 0},
      {1000, 4, 60, 15, true, 5}, {300, 5, 50, 4, false, 2},
  };
  for (const RandomUniverseShape& shape : shapes) {
    SCOPED_TRACE(testing::Message() << "seed " << shape.seed << ", " << shape.size << " sectors");
    const Universe u = randomUniverseWithPorts(shape);
    const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
    EXPECT_FALSE(lists.deadEnds.empty());
    expectListsMatchDefinitions(u, lists);
    for (std::size_t i = 1; i < lists.deadEnds.size(); ++i) {
      EXPECT_LT(lists.deadEnds[i - 1].sector, lists.deadEnds[i].sector);
    }
  }
}

TEST(SectorLists, SortByTerraDistanceThenSector) {
  const RandomUniverseShape shape{600, 9, 40, 10, true, 0};
  const Universe u = randomUniverseWithPorts(shape);
  const std::vector<std::uint16_t> terra = referenceTerra(u);
  const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_TERRA_DISTANCE);
  expectListsMatchDefinitions(u, lists);
  ASSERT_GT(lists.deadEnds.size(), 2U);
  for (std::size_t i = 0; i < lists.deadEnds.size(); ++i) {
    const DeadEnd& d = lists.deadEnds[i];
    EXPECT_EQ(d.terraWarps, terra[d.sector]);
    if (i > 0) {
      const DeadEnd& p = lists.deadEnds[i - 1];
      EXPECT_LT(std::make_tuple(p.terraWarps, p.sector), std::make_tuple(d.terraWarps, d.sector));
    }
  }
  for (std::size_t i = 0; i < lists.oneWayWarps.size(); ++i) {
    const OneWayWarp& w = lists.oneWayWarps[i];
    EXPECT_EQ(w.terraWarps, terra[w.from]);
    if (i > 0) {
      const OneWayWarp& p = lists.oneWayWarps[i - 1];
      EXPECT_LT(std::make_tuple(p.terraWarps, p.from, p.to),
                std::make_tuple(w.terraWarps, w.from, w.to));
    }
  }
  for (const Tunnel& t : lists.tunnels) {
    const auto chain = chainOf(lists, t);
    EXPECT_EQ(t.terraWarps, std::min(terra[chain.front()], terra[chain.back()]));
  }
}

// The shapes a generated universe seldom has, each with what the lists say.
TEST(SectorLists, SmallShapes) {
  struct Case {
    const char* name;
    const char* warps;
    std::size_t deadEnds;
    std::size_t tunnels;
  };
  const Case cases[] = {
      // A ring has no mouth; a single sector between two hubs is too short.
      {"ring", "1-2 2-3 3-4 4-1", 0, 0},
      {"one sector between hubs", "1-2 1-3 1-4 2-3 2-4 1-5 5-2", 0, 0},
      // A loop out of a hub and back is a tunnel with one mouth twice.
      {"loop", "1-2 1-3 1-4 4-5 5-6 6-1", 2, 1},
      // A self-warp is no neighbour: 3 stays a dead end, 2 a corridor sector.
      {"self-warp", "1-4 1-5 1-6 1-2 2-3 3>3", 4, 0},
      // A one-way link breaks a tunnel.
      {"one-way in chain", "1-2 1-3 1-4 5-6 5-7 5-8 1-9 9>10 10-5", 6, 0},
      {"tunnel", "1-2 1-3 1-4 5-6 5-7 5-8 1-9 9-10 10-5", 6, 1},
      // Two sectors joined to each other only: both dead ends, no mouth.
      {"pair", "1-2", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Universe u = buildUniverse(100, c.warps);
    const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
    EXPECT_EQ(lists.deadEnds.size(), c.deadEnds);
    EXPECT_EQ(lists.tunnels.size(), c.tunnels);
    expectListsMatchDefinitions(u, lists);
  }
}

TEST(SectorLists, LoopTunnelRunsFromTheLowerEnd) {
  const Universe u = buildUniverse(100, "1-2 1-3 1-4 1-6 6-5 5-4");
  const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
  ASSERT_EQ(lists.tunnels.size(), 1U);
  const auto chain = chainOf(lists, lists.tunnels[0]);
  EXPECT_EQ(std::vector<std::uint16_t>(chain.begin(), chain.end()),
            (std::vector<std::uint16_t>{4, 5, 6}));
  EXPECT_EQ(lists.tunnels[0].mouths[0], 1);
  EXPECT_EQ(lists.tunnels[0].mouths[1], 1);
}

// Membership: all bubbles of a sector, and the back door rule (into a member
// behind the entrances, from outside that bubble).
TEST(SectorLists, BubbleMembershipAndBackDoors) {
  // Bubble 1: entrance 2 with 3 and 4; bubble 2: entrances 2 and 5 with 3, 4
  // (overlapping). 6 > 3 enters both from outside; 6 > 2 reaches an entrance;
  // 4 > 7 leaves; 5 > 3 joins two members of bubble 2, but enters bubble 1.
  const Universe u = buildUniverse(100, "1-2 2-3 3-4 4-2 1-6 6-1 6>3 6>2 4>7 7-1 1-5 5-4 5>3");
  const std::vector<Bubble> bubbles = {bubbleOf({2, 3, 4}), bubbleOf({2, 3, 4, 5}, 2)};
  ASSERT_EQ(bubbles[1].entrances, (std::vector<std::uint16_t>{2, 5}));
  const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
  auto held = [&](std::uint16_t s) {
    const auto numbers = bubblesHolding(lists, s);
    return std::vector<std::uint32_t>(numbers.begin(), numbers.end());
  };
  EXPECT_EQ(held(3), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(held(5), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(held(6), (std::vector<std::uint32_t>{}));

  std::map<std::pair<int, int>, OneWayWarp> byWarp;
  for (const OneWayWarp& w : lists.oneWayWarps) {
    byWarp[{w.from, w.to}] = w;
  }
  struct Expected {
    int from, to;
    std::uint32_t fromBubble, fromCount, toBubble, toCount, backDoorOf;
  };
  const Expected expected[] = {
      {6, 3, 0, 0, 1, 2, 1},  // into both, from outside both
      {6, 2, 0, 0, 1, 2, 0},  // into the entrance: the front door
      {4, 7, 1, 2, 0, 0, 0},  // a one-way exit
      {5, 3, 2, 1, 1, 2, 1},  // inside bubble 2, but from outside bubble 1
  };
  ASSERT_EQ(byWarp.size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << e.from << " > " << e.to);
    ASSERT_EQ(byWarp.count({e.from, e.to}), 1U);
    const OneWayWarp& w = byWarp[{e.from, e.to}];
    EXPECT_EQ(w.fromBubble, e.fromBubble);
    EXPECT_EQ(w.fromBubbleCount, e.fromCount);
    EXPECT_EQ(w.toBubble, e.toBubble);
    EXPECT_EQ(w.toBubbleCount, e.toCount);
    EXPECT_EQ(w.backDoorOf, e.backDoorOf);
  }
}

TEST(SectorLists, ScoutMostBubblesFirstThenNearestToTheStardock) {
  struct Expected {
    std::uint16_t sector;
    std::uint32_t bubbles;
    std::uint16_t warps;
    bool plotOnly, unexplored;
  };
  struct Case {
    const char* name;
    std::uint16_t stardock;
    std::vector<Expected> scout;
  };
  const Case cases[] = {
      {"from the Stardock",
       6,
       {{11, 2, 4, false, true},
        {12, 2, 5, false, true},
        {30, 1, 2, true, false},
        {31, 1, 3, false, true},
        {41, 1, NO_TERRA_COURSE, false, true}}},
      // From Terra 30 and 31 lie 3 and 4 warps away, 11 lies 3 away.
      {"from Terra",
       0,
       {{11, 2, 3, false, true},
        {12, 2, 4, false, true},
        {30, 1, 3, true, false},
        {31, 1, 4, false, true},
        {41, 1, NO_TERRA_COURSE, false, true}}},
  };
  const std::vector<Bubble> bubbles = scoutBubbles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Universe u = scoutUniverse();
    u.stardockSector = c.stardock;
    const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
    EXPECT_EQ(lists.scoutFrom, c.stardock != 0 ? c.stardock : 1);
    ASSERT_EQ(lists.scout.size(), c.scout.size());
    for (std::size_t i = 0; i < c.scout.size(); ++i) {
      const ScoutSector& got = lists.scout[i];
      const Expected& e = c.scout[i];
      EXPECT_EQ(std::make_tuple(got.sector, got.bubbleCount, got.warpsFromStardock, got.plotOnly,
                                got.unexplored),
                std::make_tuple(e.sector, e.bubbles, e.warps, e.plotOnly, e.unexplored))
          << "row " << i;
    }
  }
  // Without bubbles there is nothing to settle.
  EXPECT_TRUE(buildSectorLists(scoutUniverse(), nullptr, ListOrder::BY_SECTOR).scout.empty());
}

// A member listed twice (a self-warp at the entrance) counts once.
TEST(SectorLists, RepeatedMemberCountsOnce) {
  const Universe u = buildUniverse(100, "1-2 2>2 2-3");
  const std::vector<Bubble> bubbles = {bubbleOf({2, 2, 3})};
  const SectorLists lists = buildSectorLists(u, &bubbles, ListOrder::BY_SECTOR);
  EXPECT_EQ(bubblesHolding(lists, 2).size(), 1U);
}

TEST(SectorLists, HandMadeCorridorLinks) {
  const Universe u = handMadeUniverse();
  const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
  std::map<std::uint16_t, DeadEnd> byEnd;
  for (const DeadEnd& d : lists.deadEnds) {
    byEnd[d.sector] = d;
  }
  ASSERT_EQ(byEnd.size(), 5U);
  // 14: all two-way; 32: 30 > 31 one-way; 51: unexplored, its warps unknown.
  EXPECT_TRUE(byEnd[14].allTwoWay);
  EXPECT_FALSE(byEnd[32].allTwoWay);
  EXPECT_TRUE(byEnd[32].oneWayLink);
  EXPECT_FALSE(byEnd[51].allTwoWay);
  EXPECT_FALSE(byEnd[51].oneWayLink);
  EXPECT_EQ(byEnd[51].unexplored, 1U);
  expectListsMatchDefinitions(u, lists);
}

}  // namespace

}  // namespace covescope

namespace covescope {

namespace {

// Hubs 1 and 5 (three neighbours each) joined by a chain: the links decide
// which list it falls in, which way it runs and whether a ship passes it.
TEST(SectorLists, ChainsNotConfirmedAndOneWay) {
  enum class In { TUNNELS, NOT_CONFIRMED, ONE_WAY };
  struct Case {
    const char* name;
    const char* chain;
    In in;
    std::uint16_t mouths[2];
    std::vector<std::uint16_t> sectors;
    bool passable;
    bool unknownLink;
  };
  const Case cases[] = {
      {"two-way", "1-9 9-10 10-5", In::TUNNELS, {1, 5}, {9, 10}, true, false},
      // 10 has no warps of its own: the warps into it say nothing of the way back.
      {"not known", "1-9 9>10 5>10", In::NOT_CONFIRMED, {1, 5}, {9, 10}, true, true},
      {"one-way on", "1-9 9>10 10-5", In::ONE_WAY, {1, 5}, {9, 10}, true, false},
      {"one-way back", "1-9 10>9 10-5", In::ONE_WAY, {5, 1}, {10, 9}, true, false},
      {"both ways",
       "1-9 9>10 10-11 12>11 12-5",
       In::ONE_WAY,
       {1, 5},
       {9, 10, 11, 12},
       false,
       false},
      {"one-way and not known",
       "1-9 9>10 10-11 11>12 5>12",
       In::ONE_WAY,
       {1, 5},
       {9, 10, 11, 12},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Universe u = buildUniverse(100, std::string("1-2 1-3 1-4 5-6 5-7 5-8 ") + c.chain);
    const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
    const std::vector<Tunnel>& found = c.in == In::TUNNELS         ? lists.tunnels
                                       : c.in == In::NOT_CONFIRMED ? lists.unconfirmedTunnels
                                                                   : lists.oneWayTunnels;
    EXPECT_EQ(lists.tunnels.size() + lists.unconfirmedTunnels.size() + lists.oneWayTunnels.size(),
              1U);
    ASSERT_EQ(found.size(), 1U);
    const Tunnel& t = found[0];
    EXPECT_EQ(t.mouths[0], c.mouths[0]);
    EXPECT_EQ(t.mouths[1], c.mouths[1]);
    const auto chain = chainOf(lists, t);
    EXPECT_EQ(std::vector<std::uint16_t>(chain.begin(), chain.end()), c.sectors);
    EXPECT_EQ(t.passable, c.passable);
    EXPECT_EQ(t.unknownLink, c.unknownLink);
  }
}

void givePercents(Universe& u, std::uint16_t s, std::uint8_t portClass, std::int8_t fuelOre,
                  std::int8_t organics, std::int8_t equipment) {
  sectorAt(u, s).portClass = portClass;
  if (fuelOre == FACT_UNKNOWN) {
    return;
  }
  SectorFacts facts;
  facts.portUpdate = 1000;
  facts.portPercent[0] = fuelOre;
  facts.portPercent[1] = organics;
  facts.portPercent[2] = equipment;
  mergeSectorFacts(u, s, facts);
}

// The kind open to a trader with the fullest ports, ties to the one that pays
// more; the stock order highest first, ties and pairs not known in the list's
// order.
TEST(SectorLists, PairKindsAndTheStockOrder) {
  // Classes: 1 BBS, 2 BSB, 3 SBB, 6 BSS.
  Universe u = buildUniverse(100, "10-11 20-21 30-31 40-41 50-51");
  // 10 sells Fuel Ore, 11 Organics and Equipment: Fuel Ore & Organics has
  // the lowest 60, Fuel Ore & Equipment 30.
  givePercents(u, 10, 3, 80, 90, 30);
  givePercents(u, 11, 6, 70, 60, 95);
  givePercents(u, 20, 1, 60, 60, 60);  // Organics & Equipment, 60 too
  givePercents(u, 21, 2, 60, 60, 60);
  givePercents(u, 30, 3, FACT_UNKNOWN, 0, 0);
  givePercents(u, 31, 2, FACT_UNKNOWN, 0, 0);
  givePercents(u, 40, 3, FACT_UNKNOWN, 0, 0);  // two kinds open, none known
  givePercents(u, 41, 6, FACT_UNKNOWN, 0, 0);
  givePercents(u, 50, 1, 90, 95, 100);
  givePercents(u, 51, 2, 100, 90, 97);
  const SectorLists lists = buildSectorLists(u, nullptr, ListOrder::BY_SECTOR);
  ASSERT_EQ(lists.portPairs.size(), 5U);
  struct Expected {
    std::uint16_t first;
    PairKind kind;
    std::int32_t lowest;
  };
  const Expected expected[] = {
      {50, PairKind::ORGANICS_EQUIPMENT, 90},         {10, PairKind::FUEL_ORE_ORGANICS, 60},
      {20, PairKind::ORGANICS_EQUIPMENT, 60},         {30, PairKind::FUEL_ORE_ORGANICS, NO_PERCENT},
      {40, PairKind::FUEL_ORE_EQUIPMENT, NO_PERCENT},
  };
  ASSERT_EQ(lists.pairsByStock.size(), 5U);
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const PortPair& p = lists.portPairs[lists.pairsByStock[i]];
    EXPECT_EQ(p.sectors[0], expected[i].first);
    EXPECT_EQ(p.stock.kind, expected[i].kind);
    EXPECT_EQ(p.stock.lowestPercent, expected[i].lowest);
  }
}

}  // namespace

}  // namespace covescope
