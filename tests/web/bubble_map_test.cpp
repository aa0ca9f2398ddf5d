#include "web/bubble_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "universe/warp_passes.h"

namespace covescope {

namespace {

BubbleFacts factsOf(const Universe& universe, std::vector<std::uint16_t> members,
                    std::vector<std::uint16_t> entrances) {
  Bubble b;
  b.members = std::move(members);
  b.entrances = std::move(entrances);
  BubbleFactsMaker maker(universe, countKnownSectors(universe));
  return maker.make(b, 7);
}

std::string attribute(const MapElement& e, const std::string& name) {
  std::string value;
  for (const auto& [key, v] : e.attributes) {
    if (key == name) {
      value = v;  // the last one set wins, as in Graphviz
    }
  }
  return value;
}

// Entrance 10; 11 and 12 two-way; 12 -> 13 one-way and 13 -> 11 one-way
// back up; 13 leaves one-way to 40; 41 comes in one-way to 12.
constexpr std::string_view POCKET =
    "1-10 10-11 11-12 12>13 13>11 13-14 14-15 13>40 40-1 41>12 41-1";

TEST(BubbleMapTest, OneNodePerMemberAStubPerSectorOutsideAndAnArrowPerOneWayWarp) {
  // 42 warps one-way into the entrance.
  Universe universe = finishedUniverse(50, std::string(POCKET) + " 42>10 42-1");
  sectorAt(universe, 14).portClass = 3;
  const BubbleFacts f = factsOf(universe, {10, 11, 12, 13, 14, 15}, {10});
  WarpWalk walk(universe);
  const MapGraph graph = bubbleMapGraph(universe, f, walk);
  std::multiset<std::string> classes;
  for (const MapElement& node : graph.nodes) {
    classes.insert(attribute(node, "class").empty() ? "sector" : attribute(node, "class"));
  }
  // Six members, stubs for 40 and 41, and 1 and 42 outside the entrance.
  EXPECT_EQ(graph.nodes.size(), 10U);
  EXPECT_EQ(classes.count("stub"), 2U);
  EXPECT_EQ(classes.count("outside"), 2U);
  EXPECT_EQ(classes.count("sector entrance primary"), 1U);
  EXPECT_EQ(classes.count("sector port-c3"), 1U);
  unsigned oneWay = 0;
  unsigned twoWay = 0;
  for (const MapElement& edge : graph.edges) {
    const std::string c = attribute(edge, "class");
    oneWay += c.find("oneway") != std::string::npos ? 1 : 0;
    twoWay += c == "warp twoway" ? 1 : 0;
    EXPECT_EQ(attribute(edge, "dir") == "none", c.find("twoway") != std::string::npos) << c;
  }
  // 12->13, 13->11, the exit 13->40, the back door 41->12 and 42->10.
  EXPECT_EQ(oneWay, 5U);
  // 10-11, 11-12, 13-14, 14-15, each drawn once.
  EXPECT_EQ(twoWay, 4U);
  for (const MapElement& node : graph.nodes) {
    if (node.name == "14") {
      EXPECT_EQ(attribute(node, "label"), "14\\nSBB");
      EXPECT_EQ(attribute(node, "fillcolor"), std::string(portClassColour(3)));
    }
  }
  EXPECT_NE(mapDot(graph).find("\"13\" -> \"outside 40\""), std::string::npos);
  // Where the entrance leads: 1 by a line above it, 42 by an arrow into it.
  const std::string dot = mapDot(graph);
  EXPECT_NE(dot.find("\"outside 1\" -> \"10\" [class=\"warp twoway outside\""), std::string::npos)
      << dot;
  EXPECT_NE(dot.find("\"outside 42\" -> \"10\" [class=\"warp oneway outside\""), std::string::npos)
      << dot;
}

// The vertical position of each member node in the SVG, by sector.
std::map<int, double> nodeRows(const std::string& svg) {
  std::map<int, double> rows;
  static const std::regex node(
      R"re(<g id="m7_s(\d+)" class="node[^"]*">\s*<title>[^<]*</title>\s*)re"
      R"re((?:<[a-z]+ [^>]*>\s*)+<text [^>]*y="(-?[0-9.]+)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), node); it != std::sregex_iterator();
       ++it) {
    rows[std::stoi((*it)[1])] = std::stod((*it)[2]);
  }
  return rows;
}

TEST(BubbleMapTest, MembersSitInRowsByWarpsFromThePrimaryEntrance) {
  // Layers from 10: 11 and 16 at 1; 12 at 2; 13 at 3; 14 at 4. 13 -> 11
  // points back up two rows; 15 warps into 14 one-way only and no course
  // inside reaches it: it goes below 14.
  const Universe universe =
      finishedUniverse(50, "1-10 10-11 10-16 11-12 16-12 12-13 13>11 13-14 15>14 15-1");
  const BubbleFacts f = factsOf(universe, {10, 11, 16, 12, 13, 14, 15}, {10});
  MapRenderer renderer;
  const std::optional<std::string> svg = renderer.render(universe, f);
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(svg->rfind("<svg", 0), 0U);
  EXPECT_EQ(svg->find("<!--"), std::string::npos);
  const std::map<int, double> y = nodeRows(*svg);
  ASSERT_EQ(y.size(), 7U) << *svg;
  EXPECT_EQ(y.at(11), y.at(16));
  EXPECT_LT(y.at(10), y.at(11));  // SVG y grows downwards
  EXPECT_LT(y.at(11), y.at(12));
  EXPECT_LT(y.at(12), y.at(13));
  EXPECT_LT(y.at(13), y.at(14));
  EXPECT_LT(y.at(14), y.at(15));
}

// The numbers of a text, in order ("-.5" and "12-3" read as SVG reads them).
std::vector<double> numbersOf(const std::string& text) {
  std::vector<double> numbers;
  static const std::regex number(R"(-?(?:[0-9]+\.?[0-9]*|\.[0-9]+))");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number);
       it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stod(it->str()));
  }
  return numbers;
}

struct Box {
  double left, top, right, bottom;
  // How far the point is from the box's border.
  double offBorder(double x, double y) const {
    const double dx = std::max({left - x, 0.0, x - right});
    const double dy = std::max({top - y, 0.0, y - bottom});
    if (dx > 0 || dy > 0) {
      return std::hypot(dx, dy);
    }
    return std::min({x - left, right - x, y - top, bottom - y});
  }
};

TEST(BubbleMapTest, TheSvgIsSlimmedAndEveryWarpStillMeetsItsSectors) {
  // A chain with a port (two lines of label), a side branch and a two-way
  // warp across two rows.
  Universe universe = finishedUniverse(50, "1-10 10-11 10-16 11-12 16-12 12-13 13-14 10-14");
  sectorAt(universe, 12).portClass = 2;
  const BubbleFacts f = factsOf(universe, {10, 11, 16, 12, 13, 14}, {10});
  MapRenderer renderer;
  const std::optional<std::string> svg = renderer.render(universe, f);
  ASSERT_TRUE(svg.has_value());
  const std::string body = svg->substr(svg->find("<g "));
  // What the style sheet says for every map, and numbers of one decimal.
  for (const char* gone : {"font-size=\"11.00\"", "fill=\"white\"", "stroke=\"black\"",
                           "stroke=\"#555555\"", "&#45;", "xmlns:xlink", "C"}) {
    EXPECT_EQ(body.find(gone), std::string::npos) << gone << "\n" << *svg;
  }
  EXPECT_FALSE(std::regex_search(body, std::regex("[0-9]\\.[0-9][0-9]"))) << *svg;
  EXPECT_NE(body.find("class=\"node sector port-c2\""), std::string::npos) << *svg;

  // Each box drawn (the outer one of an entrance), by its polygon's corners.
  std::vector<Box> boxes;
  static const std::regex polygon(
      R"re(<g id="m7_s\d+" class="node[^"]*">\s*<title>[^<]*</title>\s*(?:<polygon [^>]*>\s*)*<polygon [^>]*points="([^"]*)")re");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), polygon);
       it != std::sregex_iterator(); ++it) {
    const std::vector<double> p = numbersOf((*it)[1]);
    ASSERT_EQ(p.size(), 8U) << (*it)[1];  // four corners, the first not repeated
    Box b{p[0], p[1], p[0], p[1]};
    for (std::size_t i = 0; i < p.size(); i += 2) {
      b = {std::min(b.left, p[i]), std::min(b.top, p[i + 1]), std::max(b.right, p[i]),
           std::max(b.bottom, p[i + 1])};
    }
    boxes.push_back(b);
  }
  ASSERT_EQ(boxes.size(), 6U) << *svg;
  // Each two-way warp's line, its curves measured from where each starts,
  // begins and ends on a box's border: the relative points add up to where
  // Graphviz put them.
  static const std::regex twoWay(
      R"re(<g class="edge warp twoway">\s*<path d="M([^c"]*)c([^"]*)"/>)re");
  std::size_t lines = 0;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), twoWay);
       it != std::sregex_iterator(); ++it, ++lines) {
    const std::vector<double> start = numbersOf((*it)[1]);
    const std::vector<double> curves = numbersOf((*it)[2]);
    ASSERT_EQ(start.size(), 2U);
    ASSERT_EQ(curves.size() % 6, 0U) << (*it)[2];
    double x = start[0];
    double y = start[1];
    for (std::size_t i = 0; i < curves.size(); i += 6) {
      x += curves[i + 4];
      y += curves[i + 5];
    }
    for (const auto& [px, py] : {std::pair{start[0], start[1]}, std::pair{x, y}}) {
      double nearest = 1e9;
      for (const Box& b : boxes) {
        nearest = std::min(nearest, b.offBorder(px, py));
      }
      EXPECT_LT(nearest, 1.0) << px << "," << py << " in " << it->str();
    }
  }
  EXPECT_EQ(lines, 7U) << *svg;  // the members' own; 1-10 is drawn faded, outside
}

TEST(BubbleMapTest, OneRendererDrawsManyMapsAndStaysQuiet) {
  const Universe universe = finishedUniverse(50, POCKET);
  MapRenderer renderer;
  for (int i = 0; i < 3; ++i) {
    const std::optional<std::string> svg =
        renderer.render(universe, factsOf(universe, {10, 11, 12, 13, 14, 15}, {10}));
    ASSERT_TRUE(svg.has_value());
    EXPECT_NE(svg->find("id=\"m7_map\""), std::string::npos);
    EXPECT_EQ(svg->find("class=\"node stub\"") != std::string::npos, true);
  }
}

TEST(BubbleMapTest, AFailedLayoutKeepsGraphvizsErrorOffTheConsoleForTheRendererToTell) {
  const Universe universe = finishedUniverse(50, POCKET);
  const BubbleFacts f = factsOf(universe, {10, 11, 12, 13, 14, 15}, {10});
  const std::string error = "Layout type: \"nonesuch\" not recognized. Use one of:";
  ::testing::internal::CaptureStderr();
  {
    MapRenderer failing("nonesuch");
    EXPECT_FALSE(failing.render(universe, f).has_value());
    EXPECT_EQ(failing.lastError().rfind(error, 0), 0U) << failing.lastError();
    EXPECT_NE(failing.lastError().back(), '\n');
    {
      // A renderer made meanwhile takes the messages while it exists, and
      // its errors are its own.
      MapRenderer drawing;
      EXPECT_TRUE(drawing.render(universe, f).has_value());
      EXPECT_EQ(drawing.lastError(), "");
    }
    EXPECT_FALSE(failing.render(universe, f).has_value());
    EXPECT_EQ(failing.lastError().rfind(error, 0), 0U) << failing.lastError();
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace

}  // namespace covescope
