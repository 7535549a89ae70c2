#include "checks/job_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

namespace carvelin {
namespace {

// The map's edge: a line across it from 0,0 to 10,10.
const JobFeature kEdge = LineRecord{{0, 0}, {10, 10}};

JobFeature Contour(std::vector<MapPoint> points) { return PolyRecord{std::move(points)}; }

AttributeRow Elevation(std::size_t feature, const JobFeature& contour, float elevation) {
  return {feature, *KeyOf(contour), {.elevation = elevation}};
}

struct CheckCase {
  std::string name;
  std::vector<JobFeature> features;
  // Elevations for every contour but those listed and those of the other
  // rows.
  std::vector<std::size_t> without_elevation;
  std::vector<AttributeRow> other_rows;
  std::string expected;
};

std::string Check(const CheckCase& test, double tolerance = kDefaultEndTolerance) {
  std::vector<AttributeRow> rows = test.other_rows;
  for (std::size_t i = 0; i < test.features.size(); ++i) {
    const bool listed = std::find(test.without_elevation.begin(), test.without_elevation.end(), i + 1) !=
                            test.without_elevation.end() ||
                        std::any_of(test.other_rows.begin(), test.other_rows.end(),
                                    [&](const AttributeRow& row) { return row.feature == i + 1; });
    if (std::holds_alternative<PolyRecord>(test.features[i]) && !listed) {
      rows.push_back(Elevation(i + 1, test.features[i], 100 + static_cast<float>(i)));
    }
  }
  std::sort(rows.begin(), rows.end(), [](const AttributeRow& a, const AttributeRow& b) { return a.feature < b.feature; });
  JobCheck check(rows, tolerance);
  for (const JobFeature& feature : test.features) check.Add(feature);
  return FindingsText(check.Finish(), "J.attributes.csv", tolerance);
}

TEST(JobCheckTest, ListsEveryFindingByFeatureNumberThenCountsThem) {
  const std::vector<CheckCase> cases = {
      {"edge to edge and closed",
       {kEdge, Contour({{0, 2}, {5, 3}, {10, 2}}), Contour({{0, 8}, {5, 9}, {10, 8}}),
        Contour({{6, 6}, {7, 6}, {7, 7}, {6.01f, 6}})},
       {},
       {},
       "3 contours checked, with J.attributes.csv: nothing to report\n"},
      {"crossing",
       {kEdge, Contour({{0, 0}, {10, 10}}), Contour({{0, 10}, {10, 0}})},
       {},
       {},
       "contour 2 crosses contour 3 at 5,5\n"
       "2 contours checked, with J.attributes.csv: 1 crossing\n"},
      {"one contour going on in another, exactly or within the tolerance, is no crossing and no dangling end",
       {kEdge, Contour({{0, 5}, {5, 5}}), Contour({{5, 5}, {10, 5}}), Contour({{0, 7}, {5.01f, 7}}),
        Contour({{4.995f, 7}, {10, 7}})},
       {},
       {},
       "4 contours checked, with J.attributes.csv: nothing to report\n"},
      {"an end within the tolerance of a contour of one vertex",
       {kEdge, Contour({{0, 5}, {5, 5}}), Contour({{5.01f, 5}})},
       {},
       {},
       "2 contours checked, with J.attributes.csv: nothing to report\n"},
      {"a closed contour crossed twice, at its places in order",
       {kEdge, Contour({{2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}}), Contour({{0, 3}, {10, 3}})},
       {},
       {},
       "contour 2 crosses contour 3 at 2,3\n"
       "contour 2 crosses contour 3 at 4,3\n"
       "2 contours checked, with J.attributes.csv: 2 crossings\n"},
      {"an end that stops short, and one that stops on another contour",
       {kEdge, Contour({{0, 2}, {5, 2}}), Contour({{5, 0}, {5, 10}}), Contour({{0, 8}, {4, 8}})},
       {},
       {},
       "contour 2 crosses contour 3 at 5,2\n"
       "contour 2 has a dangling end at 5,2: no other contour's end and no edge of the map within .02 inch\n"
       "contour 4 has a dangling end at 4,8: no other contour's end and no edge of the map within .02 inch\n"
       "3 contours checked, with J.attributes.csv: 1 crossing, 2 dangling ends\n"},
      {"the map's edge is the extent of every feature, lines and points too",
       {Contour({{1, 1}, {3, 1}}), PointMarkerRecord{"2", "1", {3.01f, 5}}, Contour({{1, 1.5f}, {2, 1.5f}})},
       {},
       {},
       "contour 3 has a dangling end at 2,1.5: no other contour's end and no edge of the map within .02 inch\n"
       "2 contours checked, with J.attributes.csv: 1 dangling end\n"},
      {"without elevations; a withdrawn contour is not checked and no edge",
       {kEdge, Contour({{0, 0}, {10, 10}}), Contour({{0, 10}, {10, 0}}), Contour({{0, 5}, {10, 5}}),
        Contour({{-5, 1}, {5, 1}})},
       {2, 4},
       {{3, *KeyOf(Contour({{0, 10}, {10, 0}})), {.withdrawn = true}},
        {5, *KeyOf(Contour({{-5, 1}, {5, 1}})), {.elevation = 1, .withdrawn = true}}},
       "contour 2 crosses contour 4 at 5,5\n"
       "contour 2 has no elevation\n"
       "contour 4 has no elevation\n"
       "2 contours checked, with J.attributes.csv: 1 crossing, 2 contours without an elevation\n"},
      {"rows that match no feature: of another kind or place, or beyond the job",
       {kEdge, Contour({{0, 5}, {10, 5}}), WellSymbolRecord{"3", "2", {1.5f, 2}}},
       {},
       {{1, {FeatureKind::kContour, 0, 0}, {.elevation = 5}},
        {3, {FeatureKind::kWellSymbol, 1500, 2001}, {.name = "MW-1"}},
        {9, {FeatureKind::kPointMarker, 1000, 2000}, {.name = "x"}}},
       "J.attributes.csv: the row of feature 1, a contour at 0,0, matches no feature: feature 1 is a line at 0,0\n"
       "J.attributes.csv: the row of feature 3, a well symbol at 1.5,2.001, matches no feature: feature 3 is a "
       "well symbol at 1.5,2\n"
       "J.attributes.csv: the row of feature 9, a point marker at 1,2, matches no feature: the job has 3 features\n"
       "1 contour checked, with J.attributes.csv: 3 rows that match no feature\n"},
      {"a plotter file's pen paths",
       {PenPath{{0, 0}, {10000, 10000}}, PenPath{{0, 10000}, {10000, 0}}},
       {},
       {},
       "no contours checked (a plotter file's pen paths are not told apart into contours), with "
       "J.attributes.csv: nothing to report\n"},
  };
  for (const CheckCase& test : cases) EXPECT_EQ(Check(test), test.expected) << test.name;
}

TEST(JobCheckTest, TheToleranceIsTheOneGiven) {
  const CheckCase test{"", {kEdge, Contour({{0, 5}, {4.9f, 5}}), Contour({{5, 5}, {10, 5}})}, {}, {}, ""};
  EXPECT_EQ(Check(test, .2), "2 contours checked, with J.attributes.csv: nothing to report\n");
  EXPECT_EQ(Check(test, .05),
            "contour 2 has a dangling end at 4.9,5: no other contour's end and no edge of the map within .05 inch\n"
            "contour 3 has a dangling end at 5,5: no other contour's end and no edge of the map within .05 inch\n"
            "2 contours checked, with J.attributes.csv: 2 dangling ends\n");
}

TEST(JobCheckTest, WithoutAnAttributesFileEveryContourLacksItsElevation) {
  JobCheck check({}, kDefaultEndTolerance);
  for (const JobFeature& feature : {kEdge, Contour({{0, 5}, {10, 5}}), Contour({{0, 6}, {10, 6}})}) check.Add(feature);
  EXPECT_EQ(FindingsText(check.Finish(), "", kDefaultEndTolerance),
            "contour 2 has no elevation\n"
            "contour 3 has no elevation\n"
            "2 contours checked, without an attributes file: 2 contours without an elevation\n");
}

// A job of more contours than one tree of their stretches holds is checked
// a tree at a time: a contour still crosses one in a later tree, and an end
// still meets one there.
TEST(JobCheckTest, ContoursFarApartInTheFileStillCrossAndJoin) {
  CheckCase test{"many", {Contour({{0, 0.5f}, {100, 0.5f}}), Contour({{50, 1}, {100, 1}})}, {}, {}, ""};
  // Closed rings of two stretches each, apart from everything.
  constexpr int kRings = 33'000;
  for (int i = 0; i < kRings; ++i) {
    const float x = 1 + static_cast<float>(i % 300) * 0.3f;
    const float y = 10 + static_cast<float>(i / 300) * 0.3f;
    std::vector<MapPoint> ring;
    for (int k = 0; k < 18; ++k) ring.push_back({x + (k < 9 ? k * 0.01f : (17 - k) * 0.01f), k < 9 ? y : y + 0.1f});
    ring.back() = ring.front();
    test.features.push_back(Contour(ring));
  }
  test.features.push_back(Contour({{50, 0}, {50, 1}}));
  EXPECT_EQ(Check(test), "contour 1 crosses contour 33003 at 50,.5\n"
                         "33003 contours checked, with J.attributes.csv: 1 crossing\n");
}

}  // namespace
}  // namespace carvelin
