#include "readers/job_attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelin {
namespace {

// A job of a line, a definition block, a contour, a well symbol and a
// point marker, as a reader hands its features on.
const std::vector<JobFeature> kJob = {
    LineRecord{{1, 1}, {2, 2}},
    SymbolDefinition{},
    PolyRecord{{{3, 1}, {4, 2}}},
    WellSymbolRecord{"3", "2", {5.5f, 6}},
    PointMarkerRecord{"8", "1", {7, 8}},
};

std::vector<FeatureAttributes> Applied(JobAttributes& attributes) {
  std::vector<FeatureAttributes> applied;
  for (const JobFeature& feature : kJob) applied.push_back(attributes.Next(feature));
  return applied;
}

TEST(JobAttributesTest, EachRowGoesToTheFeatureOfItsNumberKindAndPoint) {
  JobAttributes attributes({{2, {FeatureKind::kContour, 3000, 1000}, {.elevation = 120}},
                            {3, {FeatureKind::kWellSymbol, 5500, 6000}, {.name = "MW-1", .withdrawn = true}}});
  EXPECT_EQ(Applied(attributes),
            (std::vector<FeatureAttributes>{{}, {}, {.elevation = 120}, {.name = "MW-1", .withdrawn = true}, {}}));
  EXPECT_EQ(attributes.AppliedText(), "1 elevation, 1 name, 1 withdrawn");
  EXPECT_EQ(attributes.Unmatched(), std::vector<std::size_t>{});
}

// The rows of a job that was replaced under the same name: one names a
// contour where a line now stands, one a point the feature no longer
// begins at, one a feature the job does not have.
TEST(JobAttributesTest, RowsThatNoLongerBelongToTheirFeatureApplyNothing) {
  JobAttributes attributes({{1, {FeatureKind::kContour, 1000, 1000}, {.elevation = 100}},
                            {2, {FeatureKind::kContour, 3000, 1001}, {.elevation = 110}},
                            {4, {FeatureKind::kPointMarker, 7000, 8000}, {.name = "NE corner"}},
                            {9, {FeatureKind::kLine, 1000, 1000}, {.withdrawn = true}}});
  EXPECT_EQ(Applied(attributes), (std::vector<FeatureAttributes>{{}, {}, {}, {}, {.name = "NE corner"}}));
  EXPECT_EQ(attributes.AppliedText(), "1 name");
  EXPECT_EQ(attributes.Unmatched(), (std::vector<std::size_t>{1, 2, 9}));
}

TEST(JobAttributesTest, NothingAppliedIsSaidSo) {
  JobAttributes attributes;
  EXPECT_EQ(Applied(attributes), std::vector<FeatureAttributes>(kJob.size()));
  EXPECT_EQ(attributes.AppliedText(), "nothing");
}

}  // namespace
}  // namespace carvelin
