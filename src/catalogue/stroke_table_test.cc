#include "catalogue/stroke_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace carvelin {
namespace {

using Class = Drawing::Class;

const Drawing* Choose(const std::string& kind, const std::string& size,
                      PlotterLanguage language = PlotterLanguage::kHpgl) {
  SymbolScale scale;
  return StrokeTable::Choose(kind, size, language, scale);
}

TEST(SymbolScaleTest, SetOnlyByTheFourSizeCodes) {
  SymbolScale scale;
  EXPECT_EQ(scale.value(), 0.0f);
  const std::pair<const char*, float> steps[] = {{"1.5", 0}, {"4", 5},   {"", 5},  {"2", 2},
                                                 {"5", 2},   {" 3", 2},  {"3", 3}, {"02", 3},
                                                 {"1", 1},   {"4.0", 1}, {"10", 1}};
  for (const auto& [size, expected] : steps) {
    scale.SetFromSizeCode(size);
    EXPECT_EQ(scale.value(), expected) << "after size code \"" << size << "\"";
  }
}

TEST(StrokeTableTest, ChoiceSetsTheScaleEvenWhenItSelectsNothing) {
  SymbolScale scale;
  EXPECT_EQ(StrokeTable::Choose("12", "4", PlotterLanguage::kDmpl, scale), nullptr);
  EXPECT_EQ(scale.value(), 5.0f);
  EXPECT_EQ(StrokeTable::Choose("3", "2.5", PlotterLanguage::kHpgl, scale), nullptr);
  EXPECT_EQ(scale.value(), 5.0f);
  EXPECT_NE(StrokeTable::Choose("1", "3", PlotterLanguage::kHpgl, scale), nullptr);
  EXPECT_EQ(scale.value(), 3.0f);
}

TEST(StrokeTableTest, KindCodesAreExactTexts) {
  for (const char* kind : {"0", "12", "", "01", " 1", "1 ", "1.0", "a"}) {
    EXPECT_EQ(Choose(kind, "1"), nullptr) << "kind \"" << kind << "\"";
  }
  // Every kind but the oil producers keeps its scaled drawing at any size.
  for (const char* kind : {"1", "2", "4", "6", "7", "8", "9", "10", "11"}) {
    const Drawing* small = Choose(kind, "1");
    ASSERT_NE(small, nullptr) << kind;
    EXPECT_EQ(small->drawing_class, Class::kScaled) << kind;
    for (const char* size : {"2", "3", "4", "", "2.5", "x"}) {
      EXPECT_EQ(Choose(kind, size), small) << kind << " at \"" << size << "\"";
    }
  }
}

TEST(StrokeTableTest, OilProducersChooseBySizeTextOrder) {
  struct Case {
    const char* size;
    int oil_strokes;      // 0: no drawing
    int plugged_strokes;  // 0: no drawing
  };
  const Case cases[] = {
      {"1", 4, 5},
      {"1.5", 4, 5},
      {"2", 4, 5},
      {"1 ", 4, 5},
      // "10" sorts between "1" and "2" as text.
      {"10", 4, 5},
      {"3", 11, 12},
      {"4", 22, 24},
      {"", 0, 0},
      {"0", 0, 0},
      {"0.5", 0, 0},
      {"2.5", 0, 0},
      {"20", 0, 0},
      {"3.0", 0, 0},
      {"5", 0, 0},
      {" 3", 0, 0},
  };
  for (const Case& c : cases) {
    for (const auto& [kind, strokes] :
         {std::pair{"3", c.oil_strokes}, std::pair{"5", c.plugged_strokes}}) {
      SCOPED_TRACE(std::string("kind ") + kind + " size \"" + c.size + "\"");
      const Drawing* drawing = Choose(kind, c.size);
      if (strokes == 0) {
        EXPECT_EQ(drawing, nullptr);
        continue;
      }
      ASSERT_NE(drawing, nullptr);
      EXPECT_EQ(static_cast<int>(drawing->strokes.size()), strokes);
      const bool fixed = std::string(c.size) == "3" || std::string(c.size) == "4";
      EXPECT_EQ(drawing->drawing_class, fixed ? Class::kFixed : Class::kScaled);
    }
  }
}

struct DrawingCase {
  const char* kind;
  const char* size;
  PlotterLanguage language;
};

std::vector<DrawingCase> EveryDrawing() {
  std::vector<DrawingCase> drawings;
  for (const char* kind : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}) {
    drawings.push_back({kind, "1", PlotterLanguage::kHpgl});
  }
  for (const char* kind : {"3", "5"}) {
    for (const char* size : {"3", "4"}) {
      for (const PlotterLanguage language : {PlotterLanguage::kHpgl, PlotterLanguage::kDmpl}) {
        drawings.push_back({kind, size, language});
      }
    }
  }
  return drawings;
}

std::string Name(const DrawingCase& c) {
  return std::string("kind ") + c.kind + " size " + c.size +
         (c.language == PlotterLanguage::kHpgl ? " HPGL" : " DMPL");
}

TEST(StrokeTableTest, DrawingShapes) {
  struct Case {
    const char* kind;
    const char* size;
    std::vector<int> vertices_per_stroke;
  };
  const Case cases[] = {
      {"1", "1", {25, 2, 2, 2, 2}},
      {"2", "1", {7, 7, 2, 2, 2, 2, 2, 14}},
      {"3", "1", {25, 2, 2, 2}},
      {"4", "1", {2, 2, 14, 2, 2, 2, 2, 2, 6, 7}},
      {"5", "1", {2, 25, 2, 2, 2}},
      {"6", "1", {10, 4}},
      {"7", "1", {2, 2}},
      {"8", "1", {2, 2}},
      {"9", "1", {10}},
      {"10", "1", {5}},
      {"11", "1", {5}},
      {"3", "3", {25, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"3", "4", {25, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"5", "3", {2, 25, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {"5", "4", {2, 25, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind + " size " + c.size);
    std::vector<int> counts;
    for (const Stroke& stroke : Choose(c.kind, c.size)->strokes) {
      counts.push_back(static_cast<int>(stroke.size()));
    }
    EXPECT_EQ(counts, c.vertices_per_stroke);
  }
}

struct Centre {
  double x = 0;
  double y = 0;
};

Centre CentreOf(const Stroke& closed) {
  Centre centre;
  const double corners = static_cast<double>(closed.size() - 1);
  for (std::size_t i = 0; i + 1 < closed.size(); ++i) {
    centre.x += closed[i].dx / corners;
    centre.y += closed[i].dy / corners;
  }
  return centre;
}

double Distance(Vertex v, Centre c) { return std::hypot(v.dx - c.x, v.dy - c.y); }

bool IsCircle(const Stroke& stroke) {
  return (stroke.size() == 25 || stroke.size() == 10) && stroke.front().dx == stroke.back().dx &&
         stroke.front().dy == stroke.back().dy;
}

// Circles are closed polygons with a corner every 15 degrees (40 for the
// 9-sided ones), starting on the positive x side and turning toward
// positive y, their corners all about one radius from the centre.
TEST(StrokeTableTest, CirclesAreEvenPolygons) {
  int circles = 0;
  for (const DrawingCase& c : EveryDrawing()) {
    SCOPED_TRACE(Name(c));
    for (const Stroke& stroke : Choose(c.kind, c.size, c.language)->strokes) {
      if (!IsCircle(stroke)) continue;
      ++circles;
      const Centre centre = CentreOf(stroke);
      const double step = 360.0 / static_cast<double>(stroke.size() - 1);
      const double radius = Distance(stroke.front(), centre);
      for (std::size_t i = 0; i < stroke.size(); ++i) {
        const double angle =
            std::atan2(stroke[i].dy - centre.y, stroke[i].dx - centre.x) * 180 / std::numbers::pi;
        const double off = std::remainder(angle - step * static_cast<double>(i), 360.0);
        EXPECT_LT(std::abs(off), 3.0) << "corner " << i + 1;
        EXPECT_NEAR(Distance(stroke[i], centre), radius, 1.5) << "corner " << i + 1;
      }
    }
  }
  // The dry hole, the oil producers (scaled and fixed), the water injection
  // symbol and the circle marker; the gas producers draw theirs in arcs.
  EXPECT_EQ(circles, 13);
}

// Hatch lines run parallel to the y axis, 12 units apart from the largest
// dx down, each from one edge of the circle to the other.
TEST(StrokeTableTest, HatchLinesSpanTheCircle) {
  struct Case {
    const char* kind;
    const char* size;
    int first_dx;
    int last_dx;
  };
  const Case cases[] = {{"3", "1", 10, -14}, {"5", "1", 10, -14},   {"3", "3", 58, -50},
                        {"5", "3", 58, -50}, {"3", "4", 118, -122}, {"5", "4", 130, -122}};
  for (const Case& c : cases) {
    for (const PlotterLanguage language : {PlotterLanguage::kHpgl, PlotterLanguage::kDmpl}) {
      SCOPED_TRACE(Name({c.kind, c.size, language}));
      const std::vector<Stroke>& strokes = Choose(c.kind, c.size, language)->strokes;
      const std::size_t circle = c.kind == std::string("5") ? 1 : 0;
      ASSERT_TRUE(IsCircle(strokes[circle]));
      const Centre centre = CentreOf(strokes[circle]);
      const double radius = Distance(strokes[circle].front(), centre);
      int dx = c.first_dx;
      for (std::size_t s = circle + 1; s < strokes.size(); ++s, dx -= 12) {
        ASSERT_EQ(strokes[s].size(), 2u);
        for (const Vertex end : strokes[s]) {
          EXPECT_EQ(end.dx, dx) << "stroke " << s + 1;
          EXPECT_NEAR(Distance(end, centre), radius, 2.5) << "stroke " << s + 1;
        }
        EXPECT_NE(strokes[s][0].dy > centre.y, strokes[s][1].dy > centre.y) << "stroke " << s + 1;
      }
      EXPECT_EQ(dx + 12, c.last_dx);
    }
  }
}

// Ticks, rays and outlines keep their distances from the map point: the
// well symbols' circles and the ends of their ticks and rays, the markers'
// outlines. The slashes cross the whole symbol and are left out.
TEST(StrokeTableTest, ScaledVerticesLieOnTheSymbolsRings) {
  struct Ring {
    double inner;
    double outer;
  };
  struct Case {
    const char* kind;
    bool slash_first;
    std::vector<Ring> rings;
  };
  const Ring circle{18.5, 23.5};
  const Ring tick_end{40.5, 44.5};
  const Case cases[] = {
      {"1", false, {circle, tick_end}},
      {"2", false, {circle, tick_end}},
      {"3", false, {circle}},
      {"4", true, {circle, tick_end}},
      {"5", true, {circle}},
      {"6", false, {{22.5, 29.5}, {60.5, 67}}},
      {"7", false, {{24.5, 26.5}}},
      {"8", false, {{35, 37}}},
      {"9", false, {{24.5, 26.5}}},
      {"10", false, {{35, 37}}},
      {"11", false, {{24.5, 26.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind);
    const std::vector<Stroke>& strokes = Choose(c.kind, "1")->strokes;
    for (std::size_t s = c.slash_first ? 1 : 0; s < strokes.size(); ++s) {
      for (const Vertex v : strokes[s]) {
        const double r = Distance(v, {});
        const bool on_a_ring = std::any_of(c.rings.begin(), c.rings.end(), [r](const Ring& ring) {
          return r >= ring.inner && r <= ring.outer;
        });
        EXPECT_TRUE(on_a_ring) << "stroke " << s + 1 << " vertex (" << v.dx << "," << v.dy << ")";
      }
    }
  }
}

TEST(StrokeTableTest, FixedCirclesAcross) {
  const std::pair<const char*, int> cases[] = {{"3", 127}, {"4", 254}};
  for (const auto& [size, across] : cases) {
    const Stroke& circle = Choose("3", size)->strokes[0];
    int least = 0;
    int most = 0;
    for (const Vertex v : circle) {
      least = std::min(least, v.dx);
      most = std::max(most, v.dx);
    }
    EXPECT_EQ(most - least, across) << "size " << size;
  }
}

TEST(StrokeTableTest, DmplDrawsTwoVerticesOfTheLargestPluggedOilProducerApart) {
  for (const DrawingCase& c : EveryDrawing()) {
    if (c.language != PlotterLanguage::kHpgl) continue;
    SCOPED_TRACE(Name(c));
    const std::vector<Stroke>& hpgl = Choose(c.kind, c.size, PlotterLanguage::kHpgl)->strokes;
    const std::vector<Stroke>& dmpl = Choose(c.kind, c.size, PlotterLanguage::kDmpl)->strokes;
    ASSERT_EQ(hpgl.size(), dmpl.size());
    std::vector<std::string> differences;
    for (std::size_t s = 0; s < hpgl.size(); ++s) {
      ASSERT_EQ(hpgl[s].size(), dmpl[s].size());
      for (std::size_t i = 0; i < hpgl[s].size(); ++i) {
        const Vertex a = hpgl[s][i];
        const Vertex b = dmpl[s][i];
        if (a.dx == b.dx && a.dy == b.dy) continue;
        differences.push_back(std::to_string(s + 1) + "." + std::to_string(i + 1) + " (" +
                              std::to_string(a.dx) + "," + std::to_string(a.dy) + ") (" +
                              std::to_string(b.dx) + "," + std::to_string(b.dy) + ")");
      }
    }
    const bool apart = c.kind == std::string("5") && c.size == std::string("4");
    const std::vector<std::string> expected =
        apart ? std::vector<std::string>{"1.2 (154,161) (151,161)", "2.19 (3,-121) (4,-121)"}
              : std::vector<std::string>{};
    EXPECT_EQ(differences, expected);
  }
}

TEST(PlaceVertexTest, ScaledAndFixedOffsetsAroundTheMapPoint) {
  struct Case {
    Vertex vertex;
    Class drawing_class;
    float scale;
    MapPoint at;
    float x;
    float y;
  };
  const Case cases[] = {
      {{21, 0}, Class::kScaled, 2, {1000, 2000}, 1042, 2000},
      {{-26, -26}, Class::kScaled, 5, {1234.5f, 987.25f}, 1104.5f, 857.25f},
      {{0, -43}, Class::kScaled, 1, {10, 30}, 10, -13},
      {{-143, -148}, Class::kFixed, 5, {10.25f, 30.5f}, -132.75f, -117.5f},
      {{65, 1}, Class::kFixed, 0, {1000, 2000}, 1065, 2001},
      {{25, 25}, Class::kScaled, 0, {1234.5f, 987.25f}, 1234.5f, 987.25f},
      // One rounding of the whole sum to single precision.
      {{1, -1}, Class::kScaled, 1, {16777216, 16777216}, 16777216, 16777215},
  };
  for (const Case& c : cases) {
    const MapPoint placed = PlaceVertex(c.vertex, c.drawing_class, c.scale, c.at);
    EXPECT_EQ(placed.x, c.x) << c.vertex.dx << "," << c.vertex.dy;
    EXPECT_EQ(placed.y, c.y) << c.vertex.dx << "," << c.vertex.dy;
  }
}

TEST(PlaceVertexTest, DrawingPlacedStrokeByStroke) {
  const Drawing& cross = *Choose("7", "1");
  const std::vector<PlacedStroke> placed = PlaceDrawing(cross, 3, {100.5f, -2});
  ASSERT_EQ(placed.size(), 2u);
  const std::string texts = PlotterPointText(placed[0][0]) + " " + PlotterPointText(placed[0][1]) +
                            " " + PlotterPointText(placed[1][0]) + " " +
                            PlotterPointText(placed[1][1]);
  EXPECT_EQ(texts, "100.5,73 100.5,-80 175.5,-2 22.5,-2");
}

}  // namespace
}  // namespace carvelin
