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
//   sectors the search could see at all;
// - distances are counted in warps, the fewest along known out-warps, with no
//   limit on their length; a bubble's distance to a target is that of its
//   nearest entrance, each way on its own ("there" from an entrance to the
//   target, "back" from the target to an entrance), so that the two ways may
//   run through different entrances. The report's own figures (the primary
//   entrance only, sectors counted, at most 255 warps) are kept beside them
//   for the report text the page shows.
//
// Nothing here changes the universe or the bubble, and nothing reads the
// settings: the run's facts come in from the driver.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lists/fact_text.h"
#include "lists/sector_lists.h"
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

// One way between a bubble and a target: its fewest warps and the entrance
// the course leaves from (there) or arrives at (back).
struct WayFact {
  std::uint32_t warps = 0;
  std::uint16_t entrance = 0;
  bool operator==(const WayFact&) const = default;
};

// The fewest warps between one entrance and a target; none for a way with no
// known course.
struct EntranceWays {
  std::uint16_t entrance = 0;
  std::optional<std::uint32_t> there;  // entrance -> target
  std::optional<std::uint32_t> back;   // target -> entrance
  bool operator==(const EntranceWays&) const = default;
};

// The true distances between a bubble and one target. there: the fewest warps
// from any entrance to the target, back: from the target to any entrance; of
// entrances equally near, the earlier in entrance order. 0 when the target is
// an entrance. None when no entrance has a course that way.
struct TargetDistanceFact {
  std::string target;  // "Terra", "Stardock", "Class 0" or "Sector" (/from)
  std::uint16_t sector = 0;
  std::optional<WayFact> there;
  std::optional<WayFact> back;
  std::vector<EntranceWays> byEntrance;  // every entrance, in entrance order
};

// A shortest course between a start and the bubble, each way, as the sectors
// a ship passes, both ends included. `there` runs from the start to the
// entrance it reaches first (the entrance of the target's `back` distance),
// `back` from the entrance nearest to the start (that of its `there`
// distance) to the start: the course a player flies out from the start and
// home again. None for a way with no known course.
struct CourseFact {
  std::string from;  // "Stardock", "Terra" (no Stardock known) or "Sector" (/from)
  std::uint16_t start = 0;
  std::optional<std::vector<std::uint16_t>> there;
  std::optional<std::vector<std::uint16_t>> back;
};

// A warp of the bubble's map; twoWay when the warp back is known too.
struct WarpLink {
  std::uint16_t from = 0;
  std::uint16_t to = 0;
  bool twoWay = false;
  bool operator==(const WarpLink&) const = default;
};

struct BubbleWarps {
  // Every warp between two members, ascending by (from, to): a two-way pair
  // once, from its lower sector; a one-way warp once. Self-warps are left out.
  std::vector<WarpLink> inside;
  // Every warp from an entrance to a sector outside, in entrance order, then
  // warp order.
  std::vector<WarpLink> out;
};

// How the bubble's members meet those of the other found bubbles, by their
// report numbers, ascending. Two bubbles of the same members each contain the
// other and each lies inside the other.
struct OverlapFact {
  std::vector<std::uint32_t> contains;  // bubbles all of whose members it holds
  std::vector<std::uint32_t> inside;    // bubbles that hold all its members
  std::vector<std::uint32_t> overlaps;  // share a member, and neither holds the other
};

// A port inside the bubble.
struct PortFact {
  std::uint16_t sector = 0;
  std::uint8_t portClass = 0;
  bool unconfirmed = false;  // from the database, not listed by this run's port capture
  bool confirmed() const { return !unconfirmed; }
  // Its stock of each commodity (COMMODITY_NAMES order), as far as known.
  CommodityStock stock[COMMODITY_COUNT];
};

// What the player's proxy or the port capture knows of a member
// (universe/sector_facts.h): members with any known fact or update time only.
struct MemberFacts {
  std::uint16_t sector = 0;
  SectorFacts facts;
};

// Two ports inside, joined by a two-way warp, each selling a commodity the
// other buys and buying one the other sells. first < second.
struct TradingPairFact {
  std::uint16_t first = 0;
  std::uint16_t second = 0;
  unsigned firstSells = 0;   // commodity bits (see port_trade.h) first sells to second
  unsigned secondSells = 0;  // and second to first
  PairStock stock;           // the pair's kind and lowest percentage (lists/sector_lists.h)
};

// Reasons to doubt a bubble, or not to hide in it.
struct TrustMarks {
  std::vector<std::uint16_t> plotOnly;    // members known only from course plots
  std::vector<std::uint16_t> unexplored;  // members never explored
  bool backDoor = false;                  // some one-way entry leads in
  bool holdsTerra = false;                // sector 1 is a member
  bool holdsStardock = false;             // the Stardock is a member
  bool overHalf = false;                  // more than half of the known sectors are inside
  // Fighters, or armid or limpet mines, were last seen in a member (its
  // entrances too: a ship passes them on its way in).
  bool fighters = false;
  bool mines = false;
};

struct BubbleFacts {
  std::uint32_t number = 0;              // 1-based, in report order
  std::vector<std::uint16_t> entrances;  // primary first
  std::uint32_t size = 0;                // sectors inside, as the report counts them
  std::vector<std::uint16_t> members;    // each once, in the order they joined
  std::vector<WarpFact> oneWayExits;     // in member order, then warp order
  std::vector<WarpFact> oneWayEntries;   // in member order, then in-warp order
  // The report's figures, as the report text shows them: the primary
  // entrance only, the targets the options asked for. The page's report text
  // is made from `courses`; `distances` goes once the page shows
  // `targetDistances` instead.
  std::vector<DistanceFact> distances;  // in the report's order
  BubbleDistances courses;              // the same figures, as the report measured them
  // The true distances, for every target of the run (TargetTables), in its
  // order.
  std::vector<TargetDistanceFact> targetDistances;
  // The courses from the Stardock (else Terra) and from the /from sector,
  // in that order.
  std::vector<CourseFact> routes;
  BubbleWarps warps;
  OverlapFact overlaps;  // filled by addOverlaps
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
  std::vector<MemberFacts> sectorFacts;  // ascending by sector; empty when none is known
};

// What the run was: the driver fills it; the fields of the search's end stay
// empty until the search reports them.
struct InputFact {
  std::string
      kind;  // "sector capture", "port capture", "plot capture", "database", "auxiliary database"
  std::string file;
};

enum class SearchEnd { COMPLETE, STORE_FULL, SPACE_BAR };

// The run's settings as parsed, and the Stardock and Class 0 sectors the
// universe ended with (from the options or the database).
struct RunSettings {
  std::uint32_t min = 0;           // /min
  std::uint32_t max = 0;           // /max
  std::uint32_t maxEntrances = 0;  // /maxent
  double entranceMultiplier = 0;   // /entmult, the shortest decimal of the parsed value
  bool bogus = false;
  bool tunnel = false;
  bool avoidUnexplored = false;
  std::optional<std::uint16_t> stardock;
  std::vector<std::uint16_t> class0;        // the known slots, first slot first
  std::optional<std::uint16_t> fromSector;  // /from, as given (it may lie beyond the universe)
  std::uint32_t maxBubbles = 0;             // /maxbub
};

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
  RunSettings settings;
};

// Sectors with at least one known warp, in or out.
std::uint32_t countKnownSectors(const Universe& universe);

// The targets of a run's distances, in the order they are shown: Terra
// (sector 1), the Stardock when known, each known Class 0 slot, the /from
// sector when given; and the courses' starts: the Stardock (else Terra) and
// the /from sector. One CourseTable per distinct sector in the universe; a
// /from sector beyond it has none, and every way to it is unknown.
struct DistanceTarget {
  std::string name;  // as TargetDistanceFact::target
  std::uint16_t sector = 0;
  const CourseTable* table = nullptr;  // null: the sector lies outside the universe
};

// Not copied: the targets point into its own tables.
struct TargetTables {
  TargetTables() = default;
  TargetTables(const TargetTables&) = delete;
  TargetTables& operator=(const TargetTables&) = delete;

  std::vector<CourseTable> tables;
  std::vector<DistanceTarget> targets;
  std::vector<DistanceTarget> courseStarts;  // name as CourseFact::from
};

// fromSector: /from, 0 when not given.
std::unique_ptr<TargetTables> buildTargetTables(const Universe& universe, std::uint16_t fromSector);

// Works out the facts of many bubbles of one universe; keeps a working array
// the size of the universe between calls, so that each bubble costs in
// proportion to its own sectors and warps.
class BubbleFactsMaker {
 public:
  // targets: the run's targets, kept by the caller while the maker lives;
  // none: no true distances and no courses.
  BubbleFactsMaker(const Universe& universe, std::uint32_t knownSectors,
                   const TargetTables* targets = nullptr);
  // distances: the figures the report measured for b. Requires: one-way
  // flags set and every member in 1..sectorCount. Leaves `overlaps` empty.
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
  void addSectorFacts(BubbleFacts& f) const;  // sectorFacts, the stock of the ports, two marks
  void addWarps(BubbleFacts& f) const;
  void addTargetDistances(BubbleFacts& f) const;
  void addRoutes(BubbleFacts& f) const;

  std::size_t memberIndex(std::uint16_t s) const { return slot_[s - 1]; }

  const Universe& universe_;
  std::uint32_t knownSectors_;
  const TargetTables* targets_;
  // Index in the current bubble's members + 1, per sector; 0 = not a member.
  std::vector<std::uint32_t> slot_;
  // Per member of the current bubble, in `members` order: 1 for an entrance.
  std::vector<std::uint8_t> isEntrance_;
  WarpWalk walk_;
};

// Sets the report's figures of f's bubble (`distances` and `courses`), for
// facts made before the report measured them (make() without them): the
// facts are then those make() gives with them.
void addReportDistances(BubbleFacts& f, const BubbleDistances& distances);

// Fills every bubble's `overlaps` from the members of all, in report order
// (facts[i] is bubble i + 1). Costs the members of all bubbles plus, per
// bubble, its members' other bubbles.
void addOverlaps(std::vector<BubbleFacts>& facts);

}  // namespace covescope
