// A bubble drawn as a map: its members in layers by their distance from the
// primary entrance, laid out by Graphviz's dot and rendered as SVG in memory.
//
// What the map shows: every member once (class "sector"; "entrance" on the
// entrances; "plot-only" and "unexplored" on members known only from course
// plots or never explored), a port's class letters under its number and its
// class as the node's colour (class "port-cN"); each of the bubble's own
// warps once: a two-way pair as a plain line (class "twoway"), a one-way warp
// as an arrow (class "oneway"); and every one-way exit and one-way entry as an
// arrow to or from a stub (class "stub") labelled with the sector outside;
// and where the entrances lead: the sectors outside joined to an entrance by
// a two-way warp or a one-way warp into it, faded (class "outside"), their
// edges with the class "outside" too.
// Element ids start with "m<number>_" (Graphviz would write a '-' as a
// character reference), so many maps can share one page: the map's, its
// nodes'; a warp has none (nothing refers to one, and the SVG drops the id
// Graphviz makes up for it).
//
// Graphviz keeps global state and is not thread-safe: one MapRenderer for the
// whole page, all its calls on one thread (every renderer shares the one
// Graphviz context of the process); map_workers.h lays maps out in other
// processes, each with its own. While a renderer exists Graphviz's
// messages go to it, not to the console, so the console stays as it is and a
// map that fails can say why.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "universe/universe.h"
#include "universe/warp_walk.h"
#include "web/bubble_facts.h"

namespace covescope {

// The colour a port class gets on the map, as "#rrggbb"; "" for none.
std::string_view portClassColour(unsigned portClass);

// A graph for Graphviz as plain data: each node or edge with its attributes
// (name, value), in the order they are set.
using MapAttributes = std::vector<std::pair<std::string, std::string>>;
struct MapElement {
  std::string name;  // a node's name; an edge's tail
  std::string head;  // an edge's head; empty for a node
  MapAttributes attributes;
};
struct MapGraph {
  std::string name;
  MapAttributes graphAttributes;
  MapAttributes nodeDefaults;  // every attribute a node sets, with its default
  MapAttributes edgeDefaults;  // the same for edges
  std::vector<MapElement> nodes;
  std::vector<MapElement> edges;
};

// The map of a bubble. Requires: facts made from this universe; walk made for
// it (its arrays are the universe's size, kept from map to map).
MapGraph bubbleMapGraph(const Universe& universe, const BubbleFacts& facts, WarpWalk& walk);
// The same graph in Graphviz's dot language (for a look with Graphviz's own
// tools).
std::string mapDot(const MapGraph& graph);
// The graph as bytes another process reads back with parseMapGraph; nothing
// when the bytes are not such a graph, whole.
std::string serializeMapGraph(const MapGraph& graph);
std::optional<MapGraph> parseMapGraph(std::string_view data);

// Loads Graphviz and makes its context, as the first renderer would; false
// when no map can be drawn. A process that forks workers to draw maps calls
// it first, so that each of them does not load the libraries again.
bool loadMapRenderer();

class MapRenderer {
 public:
  // layoutEngine: the Graphviz layout that places the nodes; the maps are
  // made for dot's layers.
  explicit MapRenderer(std::string layoutEngine = "dot");
  ~MapRenderer();
  MapRenderer(const MapRenderer&) = delete;
  MapRenderer& operator=(const MapRenderer&) = delete;

  // The <svg> element of the map, without the XML prolog, DOCTYPE or
  // comments; nothing when Graphviz cannot lay it out.
  std::optional<std::string> render(const Universe& universe, const BubbleFacts& facts);
  // The same for a graph made already (cgraph takes its strings as char*,
  // hence the reference; they come back as they were).
  std::optional<std::string> render(MapGraph& graph);
  // Graphviz's last error during the last render(), without "Error: " or
  // the line break; "" when it reported none.
  const std::string& lastError() const;

 private:
  std::optional<std::string> draw(MapGraph& graph);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace covescope
