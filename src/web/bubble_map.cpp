#include "web/bubble_map.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "universe/port_names.h"

namespace covescope {

namespace {

// Index = port class: the eight trading classes in light colours that keep
// black text readable, the Stardock and Class 0 ports in dark ones.
constexpr std::string_view PORT_COLOURS[] = {
    "",        "#a6cee3", "#b2df8a", "#fdbf6f", "#cab2d6", "#fb9a99",
    "#ffff99", "#e5c494", "#b3e2cd", "#1f78b4", "#6a3d9a",
};
constexpr std::string_view UNKNOWN_PORT_COLOUR = "#d9d9d9";
constexpr std::uint32_t NO_LAYER = 0xFFFFFFFF;

// Index + 1 of a sector in the bubble's members, 0 for one outside: a sorted
// copy searched by halves, so that a map costs in proportion to its bubble.
class MemberSlots {
 public:
  explicit MemberSlots(const std::vector<std::uint16_t>& members) {
    entries_.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      entries_.emplace_back(members[i], static_cast<std::uint32_t>(i + 1));
    }
    std::sort(entries_.begin(), entries_.end());
  }
  std::uint32_t operator[](std::uint16_t sector) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(),
                               std::pair<std::uint16_t, std::uint32_t>{sector, 0});
    return it != entries_.end() && it->first == sector ? it->second : 0;
  }

 private:
  std::vector<std::pair<std::uint16_t, std::uint32_t>> entries_;
};

// Layer of every member: its distance from the primary entrance along the
// bubble's own out-warps where a course exists; a member no course reaches
// goes one layer below the nearest member along warps either way, so that
// each member sits next to a neighbour.
std::vector<std::uint32_t> mapLayers(const BubbleFacts& f, const MemberSlots& slotOf,
                                     WarpWalk& walk) {
  const std::size_t count = f.members.size();
  std::vector<std::uint32_t> layer(count, NO_LAYER);
  std::vector<std::size_t> seeds;
  for (std::size_t i = 0; i < count; ++i) {
    if (f.layers[i]) {
      seeds.push_back(i);
    }
  }
  std::stable_sort(seeds.begin(), seeds.end(),
                   [&](std::size_t a, std::size_t b) { return *f.layers[a] < *f.layers[b]; });
  walk.clear();
  for (std::size_t i : seeds) {
    walk.start(f.members[i], *f.layers[i]);
  }
  walk.run(WalkDirection::BOTH, NO_WALK_LIMIT, [&](std::uint16_t s) { return slotOf[s] != 0; });
  for (std::size_t i = 0; i < count; ++i) {
    if (walk.reached(f.members[i])) {
      layer[i] = walk.distance(f.members[i]);
    }
  }
  std::uint32_t deepest = 0;
  for (std::uint32_t l : layer) {
    if (l != NO_LAYER) {
      deepest = std::max(deepest, l);
    }
  }
  for (std::uint32_t& l : layer) {
    if (l == NO_LAYER) {
      l = deepest + 1;
    }
  }
  return layer;
}

// An edge between two nodes of the map laid from the shallower layer to the
// deeper one; the arrow is turned round where the warp runs the other way.
// Only an edge between neighbouring layers constrains the ranks: each member
// is joined to one of the layer above it by such an edge, each of length one
// at best, so dot's ranks are the layers.
void addEdge(MapGraph& graph, const std::string& prefix, const std::string& tail,
             std::uint32_t tailLayer, const std::string& head, std::uint32_t headLayer, bool oneWay,
             const char* classes) {
  const bool reversed = tailLayer > headLayer;
  MapElement edge;
  edge.name = reversed ? head : tail;
  edge.head = reversed ? tail : head;
  edge.attributes.emplace_back("id", prefix + "e" + std::to_string(graph.edges.size() + 1));
  edge.attributes.emplace_back("class", classes);
  if (!oneWay) {
    edge.attributes.emplace_back("dir", "none");
  } else if (reversed) {
    edge.attributes.emplace_back("dir", "back");
  }
  const std::uint32_t gap = reversed ? tailLayer - headLayer : headLayer - tailLayer;
  if (gap != 1) {
    edge.attributes.emplace_back("constraint", "false");
  }
  graph.edges.push_back(std::move(edge));
}

std::string memberNode(std::uint16_t s) { return std::to_string(s); }
std::string stubNode(std::uint16_t s) { return "outside " + std::to_string(s); }

int discardMessage(char* /*message*/) { return 0; }

void appendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"') {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  out.push_back('"');
}

void appendAttributes(std::string& out, const MapAttributes& attributes) {
  out += " [";
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (i != 0) {
      out.push_back(' ');
    }
    out += attributes[i].first;
    out.push_back('=');
    appendQuoted(out, attributes[i].second);
  }
  out += "]";
}

}  // namespace

std::string_view portClassColour(unsigned portClass) {
  if (portClass == PORT_NONE) {
    return {};
  }
  return portClass < std::size(PORT_COLOURS) ? PORT_COLOURS[portClass] : UNKNOWN_PORT_COLOUR;
}

MapGraph bubbleMapGraph(const Universe& universe, const BubbleFacts& f, WarpWalk& walk) {
  const std::string prefix = "m" + std::to_string(f.number) + "_";
  const std::size_t count = f.members.size();
  const MemberSlots slotOf(f.members);
  const std::vector<std::uint32_t> layer = mapLayers(f, slotOf, walk);

  MapGraph graph;
  graph.name = "bubble " + std::to_string(f.number);
  graph.graphAttributes = {{"id", prefix + "map"},
                           {"rankdir", "TB"},
                           {"nodesep", "0.25"},
                           {"ranksep", "0.35"},
                           {"bgcolor", "transparent"}};
  graph.nodeDefaults = {
      {"class", "sector"},     {"shape", "box"},          {"style", "rounded,filled"},
      {"fillcolor", "white"},  {"fontname", "Helvetica"}, {"fontsize", "11"},
      {"margin", "0.08,0.03"}, {"height", "0.3"},         {"width", "0.4"},
      {"color", "black"},      {"fontcolor", "black"},    {"peripheries", "1"},
      {"penwidth", "1"},       {"label", "\\N"}};
  graph.edgeDefaults = {{"id", ""},           {"class", ""},      {"color", "#555555"},
                        {"arrowsize", "0.7"}, {"dir", "forward"}, {"constraint", "true"}};

  std::vector<std::uint8_t> isEntrance(count, 0);
  for (std::uint16_t e : f.entrances) {
    if (slotOf[e] != 0) {
      isEntrance[slotOf[e] - 1] = 1;
    }
  }
  std::vector<std::uint16_t> plotOnly = f.marks.plotOnly;
  std::vector<std::uint16_t> unexplored = f.marks.unexplored;
  std::sort(plotOnly.begin(), plotOnly.end());
  std::sort(unexplored.begin(), unexplored.end());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t s = f.members[i];
    const Sector& sector = sectorAt(universe, s);
    const bool isPlotOnly = std::binary_search(plotOnly.begin(), plotOnly.end(), s);
    const bool isUnexplored = std::binary_search(unexplored.begin(), unexplored.end(), s);
    MapElement node;
    node.name = memberNode(s);
    node.attributes.emplace_back("id", prefix + "s" + node.name);
    std::string classes = "sector";
    if (isEntrance[i] != 0) {
      classes += i == 0 ? " entrance primary" : " entrance";
      node.attributes.emplace_back("peripheries", "2");
      node.attributes.emplace_back("penwidth", "1.6");
      node.attributes.emplace_back("color", "#b2182b");
    }
    if (sector.portClass != PORT_NONE) {
      classes += " port-c" + std::to_string(sector.portClass);
      std::string label = node.name + "\\n";
      label += portClassName(sector.portClass);
      if (sector.portUnconfirmed != 0) {
        label += "*";
      }
      node.attributes.emplace_back("label", label);
      node.attributes.emplace_back("fillcolor", std::string(portClassColour(sector.portClass)));
      if (sector.portClass == PORT_STARDOCK || sector.portClass == PORT_CLASS0) {
        node.attributes.emplace_back("fontcolor", "white");
      }
    }
    if (isPlotOnly) {
      classes += " plot-only";
      node.attributes.emplace_back("style", "rounded,filled,dotted");
      node.attributes.emplace_back("penwidth", "1.6");
    } else if (isUnexplored) {
      node.attributes.emplace_back("style", "rounded,filled,dashed");
    }
    if (isUnexplored) {
      classes += " unexplored";
    }
    if (classes != "sector") {
      node.attributes.emplace_back("class", classes);
    }
    graph.nodes.push_back(std::move(node));
  }

  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t s = f.members[i];
    const Sector& sector = sectorAt(universe, s);
    for (unsigned w = 0; w < sector.outCount; ++w) {
      const Warp& warp = sector.outWarps[w];
      const std::uint32_t j = slotOf[warp.sector];
      if (j == 0 || j - 1 == i) {
        continue;  // an exit (drawn below) or a warp to itself
      }
      if (warp.oneWay != 0) {
        addEdge(graph, prefix, memberNode(s), layer[i], memberNode(warp.sector), layer[j - 1], true,
                "warp oneway");
      } else if (j - 1 > i) {
        addEdge(graph, prefix, memberNode(s), layer[i], memberNode(warp.sector), layer[j - 1],
                false, "warp twoway");
      }
    }
  }

  // Stubs: one per sector outside that a one-way warp leads to or comes from.
  std::vector<std::uint16_t> outside;
  for (const WarpFact& w : f.oneWayExits) {
    outside.push_back(w.to);
  }
  for (const WarpFact& w : f.oneWayEntries) {
    outside.push_back(w.from);
  }
  std::sort(outside.begin(), outside.end());
  outside.erase(std::unique(outside.begin(), outside.end()), outside.end());
  for (std::uint16_t t : outside) {
    MapElement node;
    node.name = stubNode(t);
    node.attributes = {{"id", prefix + "o" + std::to_string(t)},
                       {"class", "stub"},
                       {"label", std::to_string(t)},
                       {"shape", "plaintext"},
                       {"peripheries", "0"},
                       {"style", ""},
                       {"fontcolor", "#777777"},
                       {"fontsize", "10"}};
    graph.nodes.push_back(std::move(node));
  }
  for (const WarpFact& w : f.oneWayExits) {
    const std::uint32_t l = layer[slotOf[w.from] - 1];
    addEdge(graph, prefix, memberNode(w.from), l, stubNode(w.to), l + 1, true, "warp oneway exit");
  }
  for (const WarpFact& w : f.oneWayEntries) {
    // From the stub down into the member, in the back door's red; a stub
    // above the top layer would stretch the map, so one into the top layer
    // does not constrain the ranks.
    const std::uint32_t l = layer[slotOf[w.to] - 1];
    addEdge(graph, prefix, stubNode(w.from), l == 0 ? 0 : l - 1, memberNode(w.to), l, true,
            "warp oneway entry");
    graph.edges.back().attributes.emplace_back("color", "#b2182b");
  }
  return graph;
}

std::string mapDot(const MapGraph& graph) {
  std::string dot = "digraph ";
  appendQuoted(dot, graph.name);
  dot += " {\ngraph";
  appendAttributes(dot, graph.graphAttributes);
  dot += ";\nnode";
  appendAttributes(dot, graph.nodeDefaults);
  dot += ";\nedge";
  appendAttributes(dot, graph.edgeDefaults);
  dot += ";\n";
  for (const MapElement& node : graph.nodes) {
    appendQuoted(dot, node.name);
    appendAttributes(dot, node.attributes);
    dot += ";\n";
  }
  for (const MapElement& edge : graph.edges) {
    appendQuoted(dot, edge.name);
    dot += " -> ";
    appendQuoted(dot, edge.head);
    appendAttributes(dot, edge.attributes);
    dot += ";\n";
  }
  dot += "}\n";
  return dot;
}

struct MapRenderer::State {
  GVC_t* context = nullptr;
  std::unique_ptr<WarpWalk> walk;  // for the universe of the last map
  const Universe* walkUniverse = nullptr;
  agerrlevel_t previousLevel = AGWARN;
  agusererrf previousWriter = nullptr;
};

namespace {

// One Graphviz context for the life of the process, never freed: the text
// layout of Graphviz 2.42 keeps a pointer to the last font name, which
// freeing a context frees, so that a second context in the same process
// would read freed memory.
GVC_t* processContext() {
  static GVC_t* const context = gvContext();
  return context;
}

}  // namespace

MapRenderer::MapRenderer() : state_(std::make_unique<State>()) {
  state_->previousLevel = agseterr(AGMAX);
  state_->previousWriter = agseterrf(discardMessage);
  state_->context = processContext();
}

MapRenderer::~MapRenderer() {
  agseterrf(state_->previousWriter);
  agseterr(state_->previousLevel);
}

namespace {

// The <svg> element alone: the prolog, DOCTYPE and comments before it and the
// comments inside it go.
std::string svgElement(const char* data, std::size_t length) {
  const std::string_view all(data, length);
  const std::size_t start = all.find("<svg");
  if (start == std::string_view::npos) {
    return {};
  }
  std::string svg;
  svg.reserve(all.size() - start);
  std::size_t at = start;
  while (at < all.size()) {
    const std::size_t comment = all.find("<!--", at);
    if (comment == std::string_view::npos) {
      svg.append(all.substr(at));
      break;
    }
    svg.append(all.substr(at, comment - at));
    const std::size_t close = all.find("-->", comment + 4);
    if (close == std::string_view::npos) {
      break;
    }
    at = close + 3;
    if (at < all.size() && all[at] == '\n') {
      ++at;
    }
  }
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == '\0')) {
    svg.pop_back();
  }
  return svg;
}

}  // namespace

std::optional<std::string> MapRenderer::render(const Universe& universe, const BubbleFacts& f) {
  if (state_->context == nullptr) {
    return std::nullopt;
  }
  // The graph is built through cgraph's calls rather than parsed from its
  // dot text: reading the text costs about a fifth of a map's time. cgraph
  // takes names and values as char*, hence the copies it may point into.
  if (state_->walkUniverse != &universe || state_->walk->sectorCount() != universe.sectorCount) {
    state_->walk = std::make_unique<WarpWalk>(universe);
    state_->walkUniverse = &universe;
  }
  MapGraph map = bubbleMapGraph(universe, f, *state_->walk);
  Agraph_t* graph = agopen(map.name.data(), Agdirected, nullptr);
  if (graph == nullptr) {
    return std::nullopt;
  }
  for (auto& [name, value] : map.graphAttributes) {
    agattr(graph, AGRAPH, name.data(), value.data());
  }
  for (auto& [name, value] : map.nodeDefaults) {
    agattr(graph, AGNODE, name.data(), value.data());
  }
  for (auto& [name, value] : map.edgeDefaults) {
    agattr(graph, AGEDGE, name.data(), value.data());
  }
  char none[] = "";
  for (MapElement& element : map.nodes) {
    Agnode_t* node = agnode(graph, element.name.data(), 1);
    for (auto& [name, value] : element.attributes) {
      agsafeset(node, name.data(), value.data(), none);
    }
  }
  for (MapElement& element : map.edges) {
    Agnode_t* tail = agnode(graph, element.name.data(), 0);
    Agnode_t* head = agnode(graph, element.head.data(), 0);
    if (tail == nullptr || head == nullptr) {
      continue;
    }
    Agedge_t* edge = agedge(graph, tail, head, nullptr, 1);
    for (auto& [name, value] : element.attributes) {
      agsafeset(edge, name.data(), value.data(), none);
    }
  }
  std::optional<std::string> svg;
  if (gvLayout(state_->context, graph, "dot") == 0) {
    char* data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(state_->context, graph, "svg", &data, &length) == 0 && data != nullptr) {
      std::string element = svgElement(data, length);
      if (!element.empty()) {
        svg = std::move(element);
      }
    }
    gvFreeRenderData(data);
    gvFreeLayout(state_->context, graph);
  }
  agclose(graph);
  return svg;
}

}  // namespace covescope
