// What a player asks of each found bubble, worked out once from the universe
// and the bubble and shared by the web page and the JSON file.
//
// Words used below:
// - the bubble's sectors are its members, entrances included; the sectors
//   "inside" are the members that are not entrances (the report's size counts
//   them), which is where a player would hide or trade;
// - the bubble's own warps are the warps from one member to another;
// - a one-way exit is a one-way warp from a member to a sector outside; a
//   one-way entry (a back door) is a warp from a sector outside into a member
//   that is not an entrance: the bubble's walls hold only against traffic
//   that does not come through it;
// - a known sector is one that has at least one known warp, in or out: the
//   sectors the search could see at all.
//
// Nothing here changes the universe or the bubble, and nothing reads the
// settings: the run's facts come in from the driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/distances.h"
#include "search/bubble.h"
#include "universe/universe.h"
#include "universe/warp_walk.h"

namespace covescope {

// One warp, from -> to.
struct WarpFact {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
};

// A distance the run was asked for, from the primary entrance to a target and
// back: the report's figure as numbers of warps (none for a way without a
// known course) and as the text the report prints.
struct DistanceFact {
  std::string target;  // "Terra", "Stardock", "Class 0" or "Sector"
  std::uint16_t sector = 0;
  std::string text;  // "there/back", courseFigureText of the figure
  std::optional<unsigned> thereWarps;
  std::optional<unsigned> backWarps;
};

// A port inside the bubble.
struct PortFact {
  std::uint16_t sector = 0;
  std::uint8_t portClass = 0;
  bool unconfirmed = false;  // from the database, not listed by this run's port capture
};

// Two ports inside, joined by a two-way warp, each selling a commodity the
// other buys and buying one the other sells. first < second.
struct TradingPairFact {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  unsigned firstSells = 0;   // commodity bits (see port_trade.h) first sells to second
  unsigned secondSells = 0;  // and second to first
};

// Reasons to doubt a bubble, or not to hide in it.
struct TrustMarks {
  std::vector<std::uint16_t> plotOnly;    // members known only from course plots
  std::vector<std::uint16_t> unexplored;  // members never explored
  bool backDoor = false;                  // some one-way entry leads in
  bool holdsTerra = false;                // sector 1 is a member
  bool holdsStardock = false;             // the Stardock is a member
  bool overHalf = false;                  // more than half of the known sectors are inside
};

struct BubbleFacts {
  std::uint32_t number = 0;              // 1-based, in report order
  std::vector<std::uint16_t> entrances;  // primary first
  std::uint32_t size = 0;                // sectors inside, as the report counts them
  std::vector<std::uint16_t> members;    // each once, in the order they joined
  std::vector<WarpFact> oneWayExits;     // in member order, then warp order
  std::vector<WarpFact> oneWayEntries;   // in member order, then in-warp order
  std::vector<DistanceFact> distances;   // in the report's order
  BubbleDistances courses;               // the same figures, as the report measured them
  // Greatest number of warps on the shortest course along the bubble's own
  // warps from the primary entrance to a sector inside; 0 when there is
  // none.
  std::uint32_t depth = 0;
  std::vector<std::uint16_t> deepest;  // the sectors inside at that depth, ascending
  // Warps from the primary entrance along the bubble's own warps, for each
  // member in `members` order; no value for a member no such course reaches
  // (one known only as the source of warps into the bubble, say).
  std::vector<std::optional<std::uint32_t>> layers;
  std::vector<PortFact> ports;  // ascending by sector
  std::vector<TradingPairFact> pairs;
  TrustMarks marks;
};

// What the run was: the driver fills it; the fields of the search's end stay
// empty until the search reports them.
struct InputFact {
  std::string
      kind;  // "sector capture", "port capture", "plot capture", "database", "auxiliary database"
  std::string file;
};

enum class SearchEnd { COMPLETE, STORE_FULL, SPACE_BAR };

struct RunFacts {
  std::string program;               // the program's own name
  std::string date;                  // when the run started, ISO 8601
  std::vector<std::string> options;  // the command line as given, program name left out
  std::uint32_t universeSize = 0;
  std::uint32_t knownSectors = 0;  // see countKnownSectors
  std::vector<InputFact> inputs;
  bool bogus = false;  // the bubbles are those of a /bogus search
  std::uint64_t potentialBubbles = 0;
  std::uint64_t foundBubbles = 0;
  std::optional<SearchEnd> searchEnd;
  std::optional<std::uint16_t> lastEntrance;  // the last entrance the search tried
  std::optional<std::uint32_t> entrancesSearched;
};

// Sectors with at least one known warp, in or out.
std::uint32_t countKnownSectors(const Universe& universe);

// Works out the facts of many bubbles of one universe; keeps a working array
// the size of the universe between calls, so that each bubble costs in
// proportion to its own sectors and warps.
class BubbleFactsMaker {
 public:
  BubbleFactsMaker(const Universe& universe, std::uint32_t knownSectors);
  // distances: the figures the report measured for b. Requires: one-way
  // flags set and every member in 1..sectorCount.
  BubbleFacts make(const Bubble& b, std::uint32_t number, const BubbleDistances& distances = {});

 private:
  // The steps of make(), one per fact, in this order: the first sets the
  // members, their slots and isEntrance_, which the others read.
  void addMembers(const Bubble& b, BubbleFacts& f);
  void addWalls(BubbleFacts& f) const;  // one-way exits and one-way entries
  void addMarks(BubbleFacts& f) const;
  void addLayers(BubbleFacts& f);  // layers, depth and the deepest sectors
  void addPorts(BubbleFacts& f) const;
  void addPairs(BubbleFacts& f) const;
  void fillDistances(const BubbleDistances& distances, BubbleFacts& f) const;

  std::size_t memberIndex(std::uint16_t s) const { return slot_[s - 1]; }

  const Universe& universe_;
  std::uint32_t knownSectors_;
  // Index in the current bubble's members + 1, per sector; 0 = not a member.
  std::vector<std::uint32_t> slot_;
  // Per member of the current bubble, in `members` order: 1 for an entrance.
  std::vector<std::uint8_t> isEntrance_;
  WarpWalk walk_;
};

}  // namespace covescope
