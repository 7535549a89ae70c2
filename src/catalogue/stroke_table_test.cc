/*
 * Checks how size codes drive the running scale, which drawing a pair of codes selects, and where
 * a vertex lands once placed. The scale tests pass one SymbolScale through several steps, so their
 * order matters. The selection tests go through the local Choose helper, which starts from a new
 * scale each time and leaves only the returned pointer to examine.
 */
#include "catalogue/stroke_table.h"

#include <gtest/gtest.h>

// The drawings themselves are checked vertex by vertex through the
// drawers' texts (output/plotter_test_cases.h); these are the choice of a
// drawing and the placing of its vertices.

#include <string>
#include <utility>

namespace carvelin {
namespace {

using Class = Drawing::Class;

// The scale is discarded, which is harmless here because it never influences which drawing is
// picked.
const Drawing* Choose(const std::string& kind, const std::string& size,
                      PlotterLanguage language = PlotterLanguage::kHpgl) {
  SymbolScale scale;
  return StrokeTable::Choose(kind, size, language, scale);
}

TEST(SymbolScaleTest, SetOnlyByTheFourSizeCodes) {
  SymbolScale scale;
  EXPECT_EQ(scale.value(), 0.0f);
  // Each expected value depends on the steps before it: "" keeps the 5 set by "4", and "02" keeps
  // the 3 set by "3". Inserting or moving a step changes what later ones should expect.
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
  // Unlike the first call, this size code sets no scale, so the 5 left by "4" has to survive.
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
    // Stops the test on null, since the next check dereferences the pointer.
    ASSERT_NE(small, nullptr) << kind;
    EXPECT_EQ(small->drawing_class, Class::kScaled) << kind;
    for (const char* size : {"2", "3", "4", "", "2.5", "x"}) {
      // Comparing addresses proves that the very same shared drawing comes back, not merely an
      // equal one.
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
  // The scaled counts are a circle and three hatch lines, plus a slash when plugged. "1 " is
  // accepted because a longer text sorts after its own prefix "1" and still before "2"; "20" sorts
  // after "2" for the same reason and is refused.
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
      // Only the exact texts "3" and "4" lead to fixed drawings; "10" stays scaled.
      const bool fixed = std::string(c.size) == "3" || std::string(c.size) == "4";
      EXPECT_EQ(drawing->drawing_class, fixed ? Class::kFixed : Class::kScaled);
    }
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
  // In the second case -26 times 5 is -130, which takes 1234.5 to 1104.5. In the last, 16777217
  // has no single-precision form and rounds back to 16777216, while 16777215 is exact.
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
    // Exact comparison works because the expected coordinates can all be represented as floats.
    EXPECT_EQ(placed.x, c.x) << c.vertex.dx << "," << c.vertex.dy;
    EXPECT_EQ(placed.y, c.y) << c.vertex.dx << "," << c.vertex.dy;
  }
}

}  // namespace
}  // namespace carvelin
