#include "view/feature_items.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace carvelin {
namespace {

// The items of `features` fed in order through the job's geometry, as the
// page is sent them, one a line.
class FeatureItemsTest : public testing::Test {
 protected:
  std::string ItemsOf(const std::vector<JobFeature>& features) {
    std::string text;
    for (const JobFeature& feature : features) {
      if (const std::optional<std::string> stamp = items.Add(feature, geometry_.Add(feature))) text += *stamp + "\n";
      const JobGeometry::Snapshot now = geometry_.Now();
      if (now.size() == sent_) continue;
      AppendFeatureJson(text, now[sent_++]);
      text += '\n';
    }
    return text;
  }

  FeatureItems items;

 private:
  JobGeometry geometry_;
  std::size_t sent_ = 0;
};

// A dry hole drawing of size 1 about its point: a filled square, a tick and
// a half circle.
SymbolDefinition DryHoleBlock() {
  SymbolDefinition block{"1", "1", "dry5.sym", {-0.5f, -0.5f}, {0.5f, 0.5f}, {}};
  block.entities.push_back({BlockEntity::Shape::kPoly, {{0, 0}, {0.25f, 0}, {0.25f, 0.25f}}, true});
  block.entities.push_back({BlockEntity::Shape::kLine, {{0, 0.25f}, {0, 0.5f}}});
  BlockEntity arc{BlockEntity::Shape::kArc, {{0.125f, 0}}};
  arc.radius = 0.125f;
  arc.end_angle = std::numbers::pi_v<float>;
  block.entities.push_back(arc);
  return block;
}

TEST_F(FeatureItemsTest, LinesContoursAndPenPathsAsTheirPathsInInches) {
  EXPECT_EQ(ItemsOf({LineRecord{{1.5f, 2}, {-3.25f, 4}},
                            PolyRecord{{{1, 1}, {2, 1.5f}, {3, 0.001f}}},
                            PolyRecord{{{7, 8}}},
                            PenPath{{1500, 2500}, {1000, -20}, {3048.687f, 2948.819f}}}),
            "{\"kind\":\"line\",\"shapes\":[{\"points\":[1.5,2,-3.25,4]}]}\n"
            "{\"kind\":\"contour\",\"shapes\":[{\"points\":[1,1,2,1.5,3,0.001]}]}\n"
            "{\"kind\":\"contour\",\"shapes\":[{\"points\":[7,8]}]}\n"
            "{\"kind\":\"pen path\",\"shapes\":[{\"points\":[1.5,2.5,1,-0.02,3.048687,2.9488192]}]}\n");
  EXPECT_EQ(items.counts(), (FeatureCounts{1, 2, 0, 0, 1}));
}

// Each drawing goes once, through its definition block, as a stamp about
// the origin; every symbol of it after that is only its place. The
// definition block alone draws nothing.
TEST_F(FeatureItemsTest, WellSymbolsDrawThroughTheirDefinitionBlockOnce) {
  EXPECT_EQ(ItemsOf({DryHoleBlock()}), "");
  EXPECT_EQ(ItemsOf({WellSymbolRecord{"1", "1", {2, 3}}, WellSymbolRecord{"1", "1", {4.5f, 1}}}),
            "{\"stamp\":1,\"shapes\":["
            "{\"points\":[0,0,0.25,0,0.25,0.25],\"closed\":true,\"filled\":true},"
            "{\"points\":[0,0.25,0,0.5]},"
            "{\"arc\":[0.125,0,0.125,0,3.1415927]}]}\n"
            "{\"kind\":\"well symbol\",\"stamp\":1,\"at\":[2,3]}\n"
            "{\"kind\":\"well symbol\",\"stamp\":1,\"at\":[4.5,1]}\n");
  // A block of the same name again is the drawing of the symbols after it.
  SymbolDefinition again = DryHoleBlock();
  again.entities.resize(1);
  EXPECT_EQ(ItemsOf({again, WellSymbolRecord{"1", "1", {0, 0}}}),
            "{\"stamp\":2,\"shapes\":["
            "{\"points\":[0,0,0.25,0,0.25,0.25],\"closed\":true,\"filled\":true}]}\n"
            "{\"kind\":\"well symbol\",\"stamp\":2,\"at\":[0,0]}\n");
  EXPECT_EQ(items.counts(), (FeatureCounts{0, 0, 3, 0, 0}));
}

// A marker's shape is its kind's at its size (the size's full width): one
// stamp for each kind and size.
TEST_F(FeatureItemsTest, PointMarkersAsTheirKindsShapeAtTheirSize) {
  EXPECT_EQ(ItemsOf({PointMarkerRecord{"7", "1", {1, 2}}, PointMarkerRecord{"7", "1", {3, 4}},
                            PointMarkerRecord{"7", "2", {5, 6}}, PointMarkerRecord{"9", "4", {7, 8}},
                            PointMarkerRecord{"11", "3", {9, 10}}}),
            "{\"stamp\":1,\"shapes\":[{\"points\":[-0.021,0,0.021,0]},{\"points\":[0,-0.021,0,0.021]}]}\n"
            "{\"kind\":\"point marker\",\"stamp\":1,\"at\":[1,2]}\n"
            "{\"kind\":\"point marker\",\"stamp\":1,\"at\":[3,4]}\n"
            "{\"stamp\":2,\"shapes\":[{\"points\":[-0.0415,0,0.0415,0]},{\"points\":[0,-0.0415,0,0.0415]}]}\n"
            "{\"kind\":\"point marker\",\"stamp\":2,\"at\":[5,6]}\n"
            "{\"stamp\":3,\"shapes\":[{\"arc\":[0,0,0.11,0,6.2831855]}]}\n"
            "{\"kind\":\"point marker\",\"stamp\":3,\"at\":[7,8]}\n"
            "{\"stamp\":4,\"shapes\":[{\"points\":[0,-0.0625,0.0625,0,0,0.0625,-0.0625,0],\"closed\":true}]}\n"
            "{\"kind\":\"point marker\",\"stamp\":4,\"at\":[9,10]}\n");
  EXPECT_EQ(items.counts(), (FeatureCounts{0, 0, 0, 5, 0}));
}

// What the features cover, as the page counts it: every point of a line
// or contour, a stamp's drawing where it is placed, an arc's whole circle;
// not a definition block.
TEST_F(FeatureItemsTest, TheExtentHoldsEveryFeatureDrawn) {
  ItemsOf({DryHoleBlock()});
  EXPECT_EQ(items.extent(), std::nullopt);
  const auto corners = [&] {
    const Extent& extent = *items.extent();
    return std::vector<float>{extent.min.x, extent.min.y, extent.max.x, extent.max.y};
  };
  ItemsOf({LineRecord{{1.5f, 2}, {-3.25f, 4}}});
  EXPECT_EQ(corners(), (std::vector<float>{-3.25f, 2, 1.5f, 4}));
  // The dry hole's half circle reaches 0.125 below its point.
  ItemsOf({WellSymbolRecord{"1", "1", {2, 3}}});
  EXPECT_EQ(corners(), (std::vector<float>{-3.25f, 2, 2.25f, 4}));
  ItemsOf({WellSymbolRecord{"1", "1", {5, 1}}});
  EXPECT_EQ(corners(), (std::vector<float>{-3.25f, 1 - 0.125f, 5.25f, 4}));
  ItemsOf({PolyRecord{{{1, 1}, {2, 9}}}});
  EXPECT_EQ(corners(), (std::vector<float>{-3.25f, 1 - 0.125f, 5.25f, 9}));
}

}  // namespace
}  // namespace carvelin
