#include "web/bubble_map.h"

#include <dlfcn.h>
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cctype>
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

// What every step of a map's making reads: the bubble, its members' slots
// and layers, and the prefix of its element ids.
struct MapContext {
  const Universe& universe;
  const BubbleFacts& facts;
  const MemberSlots& slotOf;
  std::vector<std::uint32_t> layer;  // per member, in `members` order
  std::string prefix;                // "m<number>_"
};

std::string memberName(std::uint16_t s) { return std::to_string(s); }
std::string stubName(std::uint16_t s) { return "outside " + std::to_string(s); }

// An edge between two nodes of the map laid from the shallower layer to the
// deeper one; the arrow is turned round where the warp runs the other way.
// Only an edge between neighbouring layers constrains the ranks: each member
// is joined to one of the layer above it by such an edge, each of length one
// at best, so dot's ranks are the layers.
void addEdge(MapGraph& graph, const std::string& tail, std::uint32_t tailLayer,
             const std::string& head, std::uint32_t headLayer, bool oneWay, const char* classes) {
  const bool reversed = tailLayer > headLayer;
  MapElement edge;
  edge.name = reversed ? head : tail;
  edge.head = reversed ? tail : head;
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

// The graph with its own attributes and the defaults of its nodes and edges.
MapGraph styledGraph(const BubbleFacts& f, const std::string& prefix) {
  MapGraph graph;
  graph.name = "bubble " + std::to_string(f.number);
  graph.graphAttributes = {{"id", prefix + "map"},
                           {"rankdir", "TB"},
                           {"nodesep", "0.25"},
                           {"ranksep", "0.35"},
                           {"bgcolor", "transparent"}};
  graph.nodeDefaults = {{"class", "sector"},     {"shape", "box"},          {"style", "filled"},
                        {"fillcolor", "white"},  {"fontname", "Helvetica"}, {"fontsize", "11"},
                        {"margin", "0.08,0.03"}, {"height", "0.3"},         {"width", "0.4"},
                        {"color", "black"},      {"fontcolor", "black"},    {"peripheries", "1"},
                        {"penwidth", "1"},       {"label", "\\N"}};
  graph.edgeDefaults = {{"class", ""},
                        {"color", "#555555"},
                        {"arrowsize", "0.7"},
                        {"dir", "forward"},
                        {"constraint", "true"}};
  return graph;
}

// What a member's node says of it besides its number.
struct MemberKind {
  bool primary = false;
  bool entrance = false;
  bool plotOnly = false;
  bool unexplored = false;
};

MapElement memberElement(const MapContext& map, std::uint16_t s, MemberKind kind) {
  const Sector& sector = sectorAt(map.universe, s);
  MapElement node;
  node.name = memberName(s);
  node.attributes.emplace_back("id", map.prefix + "s" + node.name);
  std::string classes = "sector";
  if (kind.entrance) {
    classes += kind.primary ? " entrance primary" : " entrance";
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
  if (kind.plotOnly) {
    classes += " plot-only";
    node.attributes.emplace_back("style", "filled,dotted");
    node.attributes.emplace_back("penwidth", "1.6");
  } else if (kind.unexplored) {
    node.attributes.emplace_back("style", "filled,dashed");
  }
  if (kind.unexplored) {
    classes += " unexplored";
  }
  if (classes != "sector") {
    node.attributes.emplace_back("class", classes);
  }
  return node;
}

// One node per member, in member order.
void addMemberNodes(MapGraph& graph, const MapContext& map) {
  const BubbleFacts& f = map.facts;
  std::vector<std::uint8_t> isEntrance(f.members.size(), 0);
  for (std::uint16_t e : f.entrances) {
    if (map.slotOf[e] != 0) {
      isEntrance[map.slotOf[e] - 1] = 1;
    }
  }
  std::vector<std::uint16_t> plotOnly = f.marks.plotOnly;
  std::vector<std::uint16_t> unexplored = f.marks.unexplored;
  std::sort(plotOnly.begin(), plotOnly.end());
  std::sort(unexplored.begin(), unexplored.end());
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    const std::uint16_t s = f.members[i];
    MemberKind kind;
    kind.primary = i == 0;
    kind.entrance = isEntrance[i] != 0;
    kind.plotOnly = std::binary_search(plotOnly.begin(), plotOnly.end(), s);
    kind.unexplored = std::binary_search(unexplored.begin(), unexplored.end(), s);
    graph.nodes.push_back(memberElement(map, s, kind));
  }
}

// The bubble's own warps, each once: a two-way pair from its earlier member,
// a one-way warp from its tail.
void addMemberWarps(MapGraph& graph, const MapContext& map) {
  const BubbleFacts& f = map.facts;
  for (std::size_t i = 0; i < f.members.size(); ++i) {
    const std::uint16_t s = f.members[i];
    for (const Warp& warp : outWarpsOf(map.universe, s)) {
      const std::uint32_t j = map.slotOf[warp.sector];
      if (j == 0 || j - 1 == i) {
        continue;  // an exit (a stub's edge) or a warp to itself
      }
      if (warp.oneWay != 0) {
        addEdge(graph, memberName(s), map.layer[i], memberName(warp.sector), map.layer[j - 1], true,
                "warp oneway");
      } else if (j - 1 > i) {
        addEdge(graph, memberName(s), map.layer[i], memberName(warp.sector), map.layer[j - 1],
                false, "warp twoway");
      }
    }
  }
}

// A sector outside's node: its number in grey, no box. A stub (a one-way
// exit's target, a back door's source) is darker than a sector that only
// neighbours an entrance.
MapElement outsideElement(const MapContext& map, std::uint16_t t, bool stub) {
  MapElement node;
  node.name = stubName(t);
  node.attributes = {{"id", map.prefix + "o" + std::to_string(t)},
                     {"class", stub ? "stub" : "outside"},
                     {"label", std::to_string(t)},
                     {"shape", "plaintext"},
                     {"peripheries", "0"},
                     {"style", ""},
                     {"fontcolor", stub ? "#777777" : "#9a9a9a"},
                     {"fontsize", "10"}};
  return node;
}

// Stubs: one per sector outside that a one-way warp leads to or comes from,
// ascending, then an arrow per one-way exit and per one-way entry.
void addStubs(MapGraph& graph, const MapContext& map) {
  const BubbleFacts& f = map.facts;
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
    graph.nodes.push_back(outsideElement(map, t, true));
  }
  for (const WarpFact& w : f.oneWayExits) {
    const std::uint32_t l = map.layer[map.slotOf[w.from] - 1];
    addEdge(graph, memberName(w.from), l, stubName(w.to), l + 1, true, "warp oneway exit");
  }
  for (const WarpFact& w : f.oneWayEntries) {
    // From the stub down into the member, in the back door's red; a stub
    // above the top layer would stretch the map, so one into the top layer
    // does not constrain the ranks.
    const std::uint32_t l = map.layer[map.slotOf[w.to] - 1];
    addEdge(graph, stubName(w.from), l == 0 ? 0 : l - 1, memberName(w.to), l, true,
            "warp oneway entry");
    graph.edges.back().attributes.emplace_back("color", "#b2182b");
  }
}

// Where each entrance leads: the sectors outside one warp from an entrance,
// by a two-way warp or by a one-way warp into it (its one-way exits are
// stubs already), drawn faded above the entrance with a line or an arrow.
// A sector that is a stub already gets the edge and no second node.
void addOutsideNeighbours(MapGraph& graph, const MapContext& map) {
  const BubbleFacts& f = map.facts;
  std::vector<std::uint16_t> stubs;
  for (const WarpFact& w : f.oneWayExits) {
    stubs.push_back(w.to);
  }
  for (const WarpFact& w : f.oneWayEntries) {
    stubs.push_back(w.from);
  }
  std::sort(stubs.begin(), stubs.end());
  struct Link {
    std::uint16_t outside;
    std::uint16_t entrance;
    bool oneWayIn;
  };
  std::vector<Link> links;
  for (std::uint16_t e : f.entrances) {
    if (map.slotOf[e] == 0) {
      continue;
    }
    for (const Warp& warp : outWarpsOf(map.universe, e)) {
      if (map.slotOf[warp.sector] == 0 && warp.oneWay == 0) {
        links.push_back({warp.sector, e, false});
      }
    }
    for (const Warp& warp : inWarpsOf(map.universe, e)) {
      if (map.slotOf[warp.sector] == 0 && warp.oneWay != 0) {
        links.push_back({warp.sector, e, true});
      }
    }
  }
  std::vector<std::uint16_t> fresh;
  for (const Link& link : links) {
    if (!std::binary_search(stubs.begin(), stubs.end(), link.outside)) {
      fresh.push_back(link.outside);
    }
  }
  std::sort(fresh.begin(), fresh.end());
  fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
  for (std::uint16_t t : fresh) {
    graph.nodes.push_back(outsideElement(map, t, false));
  }
  for (const Link& link : links) {
    MapElement edge;
    edge.name = stubName(link.outside);
    edge.head = memberName(link.entrance);
    edge.attributes = {{"class", link.oneWayIn ? "warp oneway outside" : "warp twoway outside"},
                       {"color", "#b0b0b0"}};
    if (!link.oneWayIn) {
      edge.attributes.emplace_back("dir", "none");
    }
    graph.edges.push_back(std::move(edge));
  }
}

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
  const MemberSlots slotOf(f.members);
  const MapContext map{universe, f, slotOf, mapLayers(f, slotOf, walk),
                       "m" + std::to_string(f.number) + "_"};
  MapGraph graph = styledGraph(f, map.prefix);
  addMemberNodes(graph, map);
  addMemberWarps(graph, map);
  addStubs(graph, map);
  addOutsideNeighbours(graph, map);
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

namespace {

// The serialized graph: each string as its length (4 bytes, least
// significant first) and its bytes; each list as its count, then its items.
void putCount(std::string& out, std::size_t n) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((n >> shift) & 0xFFU));
  }
}

void putString(std::string& out, const std::string& text) {
  putCount(out, text.size());
  out += text;
}

void putAttributes(std::string& out, const MapAttributes& attributes) {
  putCount(out, attributes.size());
  for (const auto& [name, value] : attributes) {
    putString(out, name);
    putString(out, value);
  }
}

void putElements(std::string& out, const std::vector<MapElement>& elements) {
  putCount(out, elements.size());
  for (const MapElement& e : elements) {
    putString(out, e.name);
    putString(out, e.head);
    putAttributes(out, e.attributes);
  }
}

// Reads back what the put functions wrote; every count is checked against
// the bytes left, so that a damaged message fails instead of overrunning.
class GraphReader {
 public:
  explicit GraphReader(std::string_view data) : data_(data) {}
  bool count(std::size_t& n) {
    if (data_.size() - at_ < 4) {
      return false;
    }
    n = 0;
    for (int i = 0; i < 4; ++i) {
      n |= static_cast<std::size_t>(static_cast<unsigned char>(data_[at_ + i])) << (8 * i);
    }
    at_ += 4;
    return true;
  }
  bool string(std::string& text) {
    std::size_t n = 0;
    if (!count(n) || n > data_.size() - at_) {
      return false;
    }
    text.assign(data_.substr(at_, n));
    at_ += n;
    return true;
  }
  bool attributes(MapAttributes& attributes) {
    std::size_t n = 0;
    if (!count(n) || n > (data_.size() - at_) / 8) {
      return false;
    }
    attributes.resize(n);
    for (auto& [name, value] : attributes) {
      if (!string(name) || !string(value)) {
        return false;
      }
    }
    return true;
  }
  bool elements(std::vector<MapElement>& elements) {
    std::size_t n = 0;
    if (!count(n) || n > (data_.size() - at_) / 12) {
      return false;
    }
    elements.resize(n);
    for (MapElement& e : elements) {
      if (!string(e.name) || !string(e.head) || !attributes(e.attributes)) {
        return false;
      }
    }
    return true;
  }
  bool atEnd() const { return at_ == data_.size(); }

 private:
  std::string_view data_;
  std::size_t at_ = 0;
};

}  // namespace

std::string serializeMapGraph(const MapGraph& graph) {
  std::string out;
  putString(out, graph.name);
  putAttributes(out, graph.graphAttributes);
  putAttributes(out, graph.nodeDefaults);
  putAttributes(out, graph.edgeDefaults);
  putElements(out, graph.nodes);
  putElements(out, graph.edges);
  return out;
}

std::optional<MapGraph> parseMapGraph(std::string_view data) {
  MapGraph graph;
  GraphReader in(data);
  if (!in.string(graph.name) || !in.attributes(graph.graphAttributes) ||
      !in.attributes(graph.nodeDefaults) || !in.attributes(graph.edgeDefaults) ||
      !in.elements(graph.nodes) || !in.elements(graph.edges) || !in.atEnd()) {
    return std::nullopt;
  }
  return graph;
}

namespace {

// Graphviz's messages as cgraph hands them to the writer set by agseterrf:
// "Error" or "Warning", then ": ", then the text to its line break; a
// continuation of the message before comes as text alone.
class GraphvizMessages {
 public:
  void add(std::string_view piece) {
    if (piece == "Error" || piece == "Warning") {
      finish();
      error_ = piece == "Error";
      fresh_ = true;
      separatorNext_ = true;
      return;
    }
    if (separatorNext_ && piece == ": ") {
      separatorNext_ = false;
      return;
    }
    separatorNext_ = false;
    pending_ += piece;
    if (!pending_.empty() && pending_.back() == '\n') {
      finish();
    }
  }
  // Forgets every message so far.
  void clear() { *this = GraphvizMessages(); }
  // The last error, continuations joined to it; "" when there was none.
  const std::string& lastError() {
    finish();
    return lastError_;
  }

 private:
  void finish() {
    while (!pending_.empty() && std::isspace(static_cast<unsigned char>(pending_.back())) != 0) {
      pending_.pop_back();
    }
    if (error_ && !pending_.empty()) {
      if (fresh_ || lastError_.empty()) {
        lastError_ = pending_;
      } else {
        lastError_ += " " + pending_;
      }
    }
    pending_.clear();
    fresh_ = false;
  }

  std::string pending_;  // the message being handed over
  bool error_ = false;   // of the message being handed over, or of the one it continues
  bool fresh_ = false;   // pending_ starts a message (not a continuation)
  bool separatorNext_ = false;
  std::string lastError_;
};

// Graphviz's libraries, loaded when the first map is drawn rather than with
// the program: they and theirs take about a millisecond to load and bind,
// which every run would pay, and most runs draw no map. The calls the maps
// use are looked up once, into this table.
struct GraphvizCalls {
  decltype(&gvContextPlugins) contextPlugins = nullptr;
  decltype(&gvContext) context = nullptr;
  decltype(&gvLayout) layout = nullptr;
  decltype(&gvFreeLayout) freeLayout = nullptr;
  decltype(&gvRenderData) renderData = nullptr;
  decltype(&gvFreeRenderData) freeRenderData = nullptr;
  decltype(&agopen) open = nullptr;
  decltype(&agclose) close = nullptr;
  decltype(&agattr) attr = nullptr;
  decltype(&agxset) xset = nullptr;
  decltype(&agnode) node = nullptr;
  decltype(&agedge) edge = nullptr;
  decltype(&agseterr) setErrorLevel = nullptr;
  decltype(&agseterrf) setErrorWriter = nullptr;
  Agdesc_t* directed = nullptr;
};

template <class Call>
bool lookUp(void* library, const char* name, Call& call) {
  call = library != nullptr ? reinterpret_cast<Call>(dlsym(library, name)) : nullptr;
  return call != nullptr;
}

// Null when a library or a call is missing: no map can be drawn then. Global,
// as linking would make them, so that the plugins Graphviz loads itself find
// them. Never unloaded.
const GraphvizCalls* loadGraphviz() {
  static const GraphvizCalls* const loaded = []() -> const GraphvizCalls* {
    void* cgraph = dlopen(COVESCOPE_GRAPHVIZ_CGRAPH, RTLD_NOW | RTLD_GLOBAL);
    void* gvc = dlopen(COVESCOPE_GRAPHVIZ_GVC, RTLD_NOW | RTLD_GLOBAL);
    static GraphvizCalls calls;
    const bool complete =
        lookUp(gvc, "gvContextPlugins", calls.contextPlugins) &&
        lookUp(gvc, "gvContext", calls.context) && lookUp(gvc, "gvLayout", calls.layout) &&
        lookUp(gvc, "gvFreeLayout", calls.freeLayout) &&
        lookUp(gvc, "gvRenderData", calls.renderData) &&
        lookUp(gvc, "gvFreeRenderData", calls.freeRenderData) &&
        lookUp(cgraph, "agopen", calls.open) && lookUp(cgraph, "agclose", calls.close) &&
        lookUp(cgraph, "agattr", calls.attr) && lookUp(cgraph, "agxset", calls.xset) &&
        lookUp(cgraph, "agnode", calls.node) && lookUp(cgraph, "agedge", calls.edge) &&
        lookUp(cgraph, "agseterr", calls.setErrorLevel) &&
        lookUp(cgraph, "agseterrf", calls.setErrorWriter) &&
        lookUp(cgraph, "Agdirected", calls.directed);
    return complete ? &calls : nullptr;
  }();
  return loaded;
}

const GraphvizCalls& graphviz() { return *loadGraphviz(); }

// A context with only the two plugins the maps use, dot's layout and the
// core renderers (SVG among them), given as built-ins; null when either
// cannot be loaded. Without the pango plugin Graphviz sizes each label by its
// own metrics of Helvetica, which suit sector numbers and port letters: a
// map then costs a quarter to a third less (pango's text layout was that
// share of it), and its layout is the same on every machine whatever fonts
// it has. The plugins stay loaded for the life of the process.
GVC_t* mapsOnlyContext() {
  void* dot = dlopen(COVESCOPE_GVPLUGIN_DOT, RTLD_NOW | RTLD_LOCAL);
  void* core = dlopen(COVESCOPE_GVPLUGIN_CORE, RTLD_NOW | RTLD_LOCAL);
  void* dotLibrary = dot != nullptr ? dlsym(dot, "gvplugin_dot_layout_LTX_library") : nullptr;
  void* coreLibrary = core != nullptr ? dlsym(core, "gvplugin_core_LTX_library") : nullptr;
  if (dotLibrary == nullptr || coreLibrary == nullptr) {
    return nullptr;
  }
  static const lt_symlist_t builtins[] = {{"gvplugin_dot_layout_LTX_library", dotLibrary},
                                          {"gvplugin_core_LTX_library", coreLibrary},
                                          {nullptr, nullptr}};
  return graphviz().contextPlugins(builtins, 0);
}

// One Graphviz context for the life of the process, never freed: the text
// layout of Graphviz 2.42 keeps a pointer to the last font name, which
// freeing a context frees, so that a second context in the same process
// would read freed memory. Where the plugins are not where the build found
// them, Graphviz's own configuration gives them.
GVC_t* processContext() {
  static GVC_t* const context = []() -> GVC_t* {
    if (loadGraphviz() == nullptr) {
      return nullptr;
    }
    GVC_t* own = mapsOnlyContext();
    return own != nullptr ? own : graphviz().context();
  }();
  return context;
}

struct GraphClose {
  void operator()(Agraph_t* graph) const { graphviz().close(graph); }
};
using GraphHandle = std::unique_ptr<Agraph_t, GraphClose>;

struct RenderDataFree {
  void operator()(char* data) const { graphviz().freeRenderData(data); }
};

// A graph's layout, freed with the guard; made only once gvLayout succeeded.
class LayoutGuard {
 public:
  LayoutGuard(GVC_t* context, Agraph_t* graph) : context_(context), graph_(graph) {}
  ~LayoutGuard() { graphviz().freeLayout(context_, graph_); }
  LayoutGuard(const LayoutGuard&) = delete;
  LayoutGuard& operator=(const LayoutGuard&) = delete;

 private:
  GVC_t* context_;
  Agraph_t* graph_;
};

// The attributes of one kind (nodes or edges) of a graph by name: cgraph
// finds a name in a dictionary of strings, which for a dozen attributes on
// every node costs more than the layout's own use of them; a map has few
// names, each looked up here once.
class AttributeSymbols {
 public:
  AttributeSymbols(Agraph_t* graph, int kind) : graph_(graph), kind_(kind) {}
  // Declares the attribute with its default.
  void declare(std::string& name, std::string& value) {
    symbols_.emplace_back(name, graphviz().attr(graph_, kind_, name.data(), value.data()));
  }
  // The attribute's symbol, declared with an empty default when new.
  Agsym_t* of(std::string& name) {
    for (const auto& [known, symbol] : symbols_) {
      if (known == name) {
        return symbol;
      }
    }
    char none[] = "";
    symbols_.emplace_back(name, graphviz().attr(graph_, kind_, name.data(), none));
    return symbols_.back().second;
  }

 private:
  Agraph_t* graph_;
  int kind_;
  std::vector<std::pair<std::string, Agsym_t*>> symbols_;
};

void setAttributes(void* object, AttributeSymbols& symbols, MapAttributes& attributes) {
  for (auto& [name, value] : attributes) {
    if (Agsym_t* symbol = symbols.of(name); symbol != nullptr) {
      graphviz().xset(object, symbol, value.data());
    }
  }
}

// The graph built through cgraph's calls rather than parsed from its dot
// text: reading the text costs about a fifth of a map's time. cgraph takes
// names and values as char*, hence the map taken by reference: cgraph copies
// what it keeps, and the strings only need to live through the calls.
GraphHandle cgraphOf(MapGraph& map) {
  GraphHandle graph(graphviz().open(map.name.data(), *graphviz().directed, nullptr));
  if (!graph) {
    return graph;
  }
  for (auto& [name, value] : map.graphAttributes) {
    graphviz().attr(graph.get(), AGRAPH, name.data(), value.data());
  }
  AttributeSymbols nodeSymbols(graph.get(), AGNODE);
  for (auto& [name, value] : map.nodeDefaults) {
    nodeSymbols.declare(name, value);
  }
  AttributeSymbols edgeSymbols(graph.get(), AGEDGE);
  for (auto& [name, value] : map.edgeDefaults) {
    edgeSymbols.declare(name, value);
  }
  for (MapElement& element : map.nodes) {
    Agnode_t* node = graphviz().node(graph.get(), element.name.data(), 1);
    setAttributes(node, nodeSymbols, element.attributes);
  }
  for (MapElement& element : map.edges) {
    Agnode_t* tail = graphviz().node(graph.get(), element.name.data(), 0);
    Agnode_t* head = graphviz().node(graph.get(), element.head.data(), 0);
    if (tail == nullptr || head == nullptr) {
      continue;
    }
    Agedge_t* edge = graphviz().edge(graph.get(), tail, head, nullptr, 1);
    setAttributes(edge, edgeSymbols, element.attributes);
  }
  return graph;
}

}  // namespace

struct MapRenderer::State {
  GVC_t* context = nullptr;
  std::string layoutEngine;
  std::unique_ptr<WarpWalk> walk;  // for the universe of the last map
  const Universe* walkUniverse = nullptr;
  GraphvizMessages messages;  // since the last render began
  std::string lastError;      // of the last render
  agerrlevel_t previousLevel = AGWARN;
  agusererrf previousWriter = nullptr;
  GraphvizMessages* previousListener = nullptr;
};

namespace {

// Where Graphviz's messages go: cgraph's writer has no argument to say whose
// it is. The newest renderer listens while it exists.
GraphvizMessages* listener = nullptr;

int takeMessage(char* message) {
  if (listener != nullptr && message != nullptr) {
    listener->add(message);
  }
  return 0;
}

}  // namespace

// Every message at AGWARN and above goes to takeMessage, none to standard
// error: the console stays as it is, and a failed map can say why.
MapRenderer::MapRenderer(std::string layoutEngine) : state_(std::make_unique<State>()) {
  state_->layoutEngine = std::move(layoutEngine);
  state_->previousListener = listener;
  listener = &state_->messages;
  state_->context = processContext();
  if (state_->context == nullptr) {
    return;  // no map can be drawn: Graphviz is not there to ask
  }
  state_->previousLevel = graphviz().setErrorLevel(AGWARN);
  state_->previousWriter = graphviz().setErrorWriter(takeMessage);
}

MapRenderer::~MapRenderer() {
  if (state_->context != nullptr) {
    graphviz().setErrorWriter(state_->previousWriter);
    graphviz().setErrorLevel(state_->previousLevel);
  }
  listener = state_->previousListener;
}

const std::string& MapRenderer::lastError() const { return state_->lastError; }

bool loadMapRenderer() { return processContext() != nullptr; }

namespace {

// Replaces every `part` in line by `with`.
void replaceAll(std::string& line, std::string_view part, std::string_view with) {
  for (std::size_t at = line.find(part); at != std::string::npos;
       at = line.find(part, at + with.size())) {
    line.replace(at, part.size(), with);
  }
}

// Removes every `part` from line.
void eraseAll(std::string& line, std::string_view part) {
  for (std::size_t at = line.find(part); at != std::string::npos; at = line.find(part, at)) {
    line.erase(at, part.size());
  }
}

// A number of Graphviz's ("-12.34": at most two decimals, no exponent) in
// tenths, rounded half away from zero; read digit by digit, so that it is
// exact and costs next to nothing beside Graphviz's own printing. A tenth of
// a point is far below a pixel at any zoom the page offers.
bool tenthsOf(std::string_view number, long& tenths) {
  std::size_t i = 0;
  const bool negative = !number.empty() && number[0] == '-';
  if (negative) {
    ++i;
  }
  long whole = 0;
  std::size_t digits = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i, ++digits) {
    if (whole > 100000000) {
      return false;  // no map is that wide
    }
    whole = whole * 10 + (number[i] - '0');
  }
  int first = 0;
  int second = 0;
  if (i < number.size() && number[i] == '.') {
    ++i;
    for (std::size_t place = 0; i < number.size() && number[i] >= '0' && number[i] <= '9';
         ++i, ++place, ++digits) {
      if (place == 0) {
        first = number[i] - '0';
      } else if (place == 1) {
        second = number[i] - '0';
      }
    }
  }
  if (i != number.size() || digits == 0) {
    return false;
  }
  tenths = whole * 10 + first + (second >= 5 ? 1 : 0);
  if (negative) {
    tenths = -tenths;
  }
  return true;
}

// Tenths as SVG reads them, shortest: "12.3", "-4", ".5", "-.5".
void appendTenths(std::string& out, long tenths) {
  if (tenths < 0) {
    out.push_back('-');
    tenths = -tenths;
  }
  if (tenths >= 10 || tenths == 0) {
    out += std::to_string(tenths / 10);
  }
  if (tenths % 10 != 0) {
    out.push_back('.');
    out.push_back(static_cast<char>('0' + tenths % 10));
  }
}

// A list of numbers, each after the first parted from the one before by a
// space unless its own minus sign parts them.
void appendNumberList(std::string& out, const std::vector<long>& tenths, std::size_t from,
                      std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (i != from && tenths[i] >= 0) {
      out.push_back(' ');
    }
    appendTenths(out, tenths[i]);
  }
}

// The numbers of an attribute's value, in tenths, and the letters (path
// commands) between them; false when a number is not Graphviz's.
bool readNumbers(std::string_view value, std::vector<long>& tenths, std::string& letters) {
  for (std::size_t i = 0; i < value.size();) {
    const char c = value[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    if (c != '-' && c != '.' && (c < '0' || c > '9')) {
      letters.push_back(c);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < value.size() && (value[j] == '.' || (value[j] >= '0' && value[j] <= '9'))) {
      ++j;
    }
    long t = 0;
    if (!tenthsOf(value.substr(i, j - i), t)) {
      return false;
    }
    tenths.push_back(t);
    i = j;
  }
  return true;
}

// An attribute's value written again by `rewrite`, which returns false to
// leave it as it was.
// An attribute's value written again by `rewrite`, which returns false to
// leave it as it was. `start` is the attribute's name as it starts on the
// line (` d="`). A map has a few hundred such values: the buffers are kept
// from one to the next (a process draws its maps one at a time).
template <typename Rewrite>
void rewriteAttribute(std::string& line, std::string_view start, Rewrite rewrite) {
  const std::size_t at = line.find(start);
  if (at == std::string::npos) {
    return;
  }
  const std::size_t from = at + start.size();
  const std::size_t to = line.find('"', from);
  if (to == std::string::npos) {
    return;
  }
  static thread_local std::vector<long> tenths;
  static thread_local std::string letters;
  static thread_local std::string value;
  tenths.clear();
  letters.clear();
  value.clear();
  if (!readNumbers(std::string_view(line).substr(from, to - from), tenths, letters)) {
    return;
  }
  if (rewrite(tenths, letters, value)) {
    line.replace(from, to - from, value);
  }
}

// A coordinate (x, y) or a list of points, to the tenth.
void roundAttribute(std::string& line, std::string_view start) {
  rewriteAttribute(
      line, start,
      [](const std::vector<long>& tenths, const std::string& letters, std::string& value) {
        if (!letters.empty()) {
          return false;
        }
        appendNumberList(value, tenths, 0, tenths.size());
        return true;
      });
}

// A warp's line as Graphviz draws it, "M p0 C p1 p2 p3 ...", with each
// curve's points measured from where it starts ("c"): they are short. The
// tenths are exact, so the points are where Graphviz put them, to a tenth.
void relativePath(std::string& line) {
  rewriteAttribute(line, " d=\"",
                   [](std::vector<long>& tenths, const std::string& letters, std::string& value) {
                     if (letters != "MC" || tenths.size() < 8 || (tenths.size() - 2) % 6 != 0) {
                       return false;
                     }
                     value = "M";
                     appendNumberList(value, tenths, 0, 2);
                     value.push_back('c');
                     long x = tenths[0];
                     long y = tenths[1];
                     for (std::size_t i = 2; i < tenths.size(); i += 6) {
                       const long endX = tenths[i + 4];
                       const long endY = tenths[i + 5];
                       for (std::size_t k = i; k < i + 6; k += 2) {
                         tenths[k] -= x;
                         tenths[k + 1] -= y;
                       }
                       x = endX;
                       y = endY;
                     }
                     appendNumberList(value, tenths, 2, tenths.size());
                     return true;
                   });
}

// A polygon's points without the last when it repeats the first: SVG closes
// a polygon by itself.
void dropClosingPoint(std::string& line) {
  const std::string_view start = " points=\"";
  const std::size_t at = line.find(start);
  if (at == std::string::npos) {
    return;
  }
  const std::size_t from = at + start.size();
  const std::size_t to = line.find('"', from);
  const std::size_t last = line.rfind(' ', to);
  if (to == std::string::npos || last == std::string::npos || last < from) {
    return;
  }
  const std::string_view points(line.data() + from, to - from);
  const std::string_view first = points.substr(0, points.find(' '));
  if (std::string_view(line.data() + last + 1, to - last - 1) == first) {
    line.erase(last, to - last);
  }
}

// What the page's style sheet says once for every map rather than each
// element (see page.css): the labels' font, size and centring, a box's
// white fill and black border, a warp's grey line and arrow head and that
// its line is not filled; an element that differs keeps its own attribute.
// A warp's title (its two node names) and its id go too: the nodes have
// theirs, and nothing refers to a warp. Numbers keep one decimal. A page of
// a thousand maps is a third smaller for it, and the browser has that much
// less to read.
void slimLine(std::string& line, bool inEdge) {
  if (line.rfind("<text ", 0) == 0) {
    eraseAll(line, " text-anchor=\"middle\"");
    eraseAll(line, " font-family=\"Helvetica,sans-Serif\"");
    eraseAll(line, " font-size=\"11.00\"");
    roundAttribute(line, " x=\"");
    roundAttribute(line, " y=\"");
    roundAttribute(line, " font-size=\"");
  } else if (line.rfind("<polygon ", 0) == 0) {
    if (inEdge) {
      eraseAll(line, " fill=\"#555555\" stroke=\"#555555\"");
    } else {
      eraseAll(line, " fill=\"white\"");
      eraseAll(line, " stroke=\"black\"");
    }
    dropClosingPoint(line);
    roundAttribute(line, " points=\"");
  } else if (inEdge && line.rfind("<path ", 0) == 0) {
    eraseAll(line, " fill=\"none\"");
    eraseAll(line, " stroke=\"#555555\"");
    relativePath(line);
  } else if (line.rfind("<g ", 0) == 0) {
    if (inEdge && line.rfind("<g id=\"", 0) == 0) {
      line.erase(2, line.find('"', 7) - 1);
    }
    replaceAll(line, "&#45;", "-");  // Graphviz writes a class's '-' as a reference
  } else if (line.rfind(" viewBox=", 0) == 0) {
    eraseAll(line, " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
  }
}

// The <svg> element alone, slimmed: the prolog, DOCTYPE and comments before
// it and the comments inside it go. Graphviz writes one element a line.
std::string svgElement(const char* data, std::size_t length) {
  const std::string_view all(data, length);
  const std::size_t start = all.find("<svg");
  if (start == std::string_view::npos) {
    return {};
  }
  std::string svg;
  svg.reserve(all.size() - start);
  bool inEdge = false;
  bool edgeTitleNext = false;
  std::string line;
  for (std::size_t at = start; at < all.size();) {
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) {
      end = all.size();
    }
    line.assign(all.substr(at, end - at));
    at = end + 1;
    if (line.rfind("<!--", 0) == 0) {
      // A comment, maybe of several lines.
      if (line.find("-->") == std::string::npos) {
        const std::size_t close = all.find("-->", at);
        at = close == std::string_view::npos ? all.size() : all.find('\n', close);
        at = at == std::string_view::npos ? all.size() : at + 1;
      }
      continue;
    }
    if (edgeTitleNext && line.rfind("<title>", 0) == 0) {
      edgeTitleNext = false;
      continue;
    }
    edgeTitleNext = false;
    if (line.rfind("<g id=", 0) == 0 && line.find(" class=\"edge") != std::string::npos) {
      inEdge = true;
      edgeTitleNext = true;
    } else if (line == "</g>") {
      inEdge = false;
    }
    slimLine(line, inEdge);
    svg += line;
    svg.push_back('\n');
  }
  while (!svg.empty() && (svg.back() == '\n' || svg.back() == '\0')) {
    svg.pop_back();
  }
  return svg;
}

}  // namespace

std::optional<std::string> MapRenderer::render(const Universe& universe, const BubbleFacts& f) {
  if (state_->walkUniverse != &universe || state_->walk->sectorCount() != universe.sectorCount) {
    state_->walk = std::make_unique<WarpWalk>(universe);
    state_->walkUniverse = &universe;
  }
  MapGraph map = bubbleMapGraph(universe, f, *state_->walk);
  return render(map);
}

std::optional<std::string> MapRenderer::render(MapGraph& map) {
  state_->messages.clear();
  state_->lastError.clear();
  std::optional<std::string> svg = draw(map);
  state_->lastError = state_->messages.lastError();
  return svg;
}

std::optional<std::string> MapRenderer::draw(MapGraph& map) {
  GVC_t* const context = state_->context;
  if (context == nullptr) {
    return std::nullopt;
  }
  const GraphHandle graph = cgraphOf(map);
  if (!graph || graphviz().layout(context, graph.get(), state_->layoutEngine.c_str()) != 0) {
    return std::nullopt;
  }
  const LayoutGuard layout(context, graph.get());
  char* data = nullptr;
  unsigned int length = 0;
  const int rendered = graphviz().renderData(context, graph.get(), "svg", &data, &length);
  const std::unique_ptr<char, RenderDataFree> owned(data);
  if (rendered != 0 || data == nullptr) {
    return std::nullopt;
  }
  std::string element = svgElement(data, length);
  if (element.empty()) {
    return std::nullopt;
  }
  return element;
}

}  // namespace covescope
