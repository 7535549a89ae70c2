#include "gis/cleaning.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "checks/geos.h"
#include "gis/gis_error.h"
#include "platform/interrupt.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

GisFeature Line(FeatureKind kind, std::vector<Position> points) { return {kind, std::move(points), "", 0}; }

// Each feature's kind and points, the line strings that run either way
// written from their smaller end, in sorted order.
std::vector<std::string> Describe(const std::vector<GisFeature>& features) {
  std::vector<std::string> described;
  for (const GisFeature& feature : features) {
    std::vector<Position> points = feature.points;
    auto before = [](Position a, Position b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    if (before(points.back(), points.front())) std::reverse(points.begin(), points.end());
    std::string text(KindName(feature.kind));
    for (const Position& p : points) {
      text += " " + NumberText::Trimmed(static_cast<float>(p.x)) + "," +
              NumberText::Trimmed(static_cast<float>(p.y));
    }
    described.push_back(text);
  }
  std::sort(described.begin(), described.end());
  return described;
}

TEST(CleaningTest, SimplifyThinsContoursWithoutMakingThemCross) {
  std::vector<GisFeature> features = {
      // Streamed jitter about a straight line: within .01 inch of it.
      Line(FeatureKind::kContour, {{0, 0}, {1, .004}, {2, -.003}, {3, 0}}),
      // A peak that a tolerance of two inches would flatten, were the
      // flattened line not to cross the short contour under it.
      Line(FeatureKind::kContour, {{0, 5}, {2, 6}, {4, 5}}),
      Line(FeatureKind::kContour, {{2, 4.8}, {2, 5.2}}),
      Line(FeatureKind::kLine, {{0, 0}, {1, .004}}),
      {FeatureKind::kWellSymbol, {{7, 7}}, "Dry Hole", .05},
  };
  std::vector<GisFeature> wide = features;
  EXPECT_EQ(Simplify(features, .01), "simplify: 3 features, 9 vertices in; 3 features, 7 vertices out\n");
  EXPECT_EQ(Describe(features), (std::vector<std::string>{"contour 0,0 3,0", "contour 0,5 2,6 4,5",
                                                          "contour 2,4.8 2,5.2", "line 0,0 1,.004",
                                                          "well symbol 7,7"}));
  EXPECT_EQ(Simplify(wide, 2), "simplify: 3 features, 9 vertices in; 3 features, 7 vertices out\n");
  EXPECT_EQ(Describe(wide), Describe(features));
}

// Contours as a hand streams them, crowded and crossing one another, thinned
// hard: a pair that did not meet before still does not, however each was
// thinned, each against the others' thinned forms, and most of the
// vertices go.
TEST(CleaningTest, SimplifyMakesNoContoursMeetThatDidNotMeet) {
  std::mt19937 random(32);
  std::uniform_real_distribution<double> anywhere(0, 2);
  std::normal_distribution<double> turn(0, 0.4);
  std::vector<GisFeature> contours;
  for (int line = 0; line < 150; ++line) {
    Position at{anywhere(random), anywhere(random)};
    double heading = anywhere(random) * 3.2;
    std::vector<Position> points = {at};
    for (int k = 0; k < 20; ++k) {
      heading += turn(random);
      at = {at.x + .04 * std::cos(heading), at.y + .04 * std::sin(heading)};
      points.push_back(at);
    }
    contours.push_back(Line(FeatureKind::kContour, points));
  }
  std::vector<GisFeature> thinned = contours;
  const std::string report = Simplify(thinned, .03);
  ASSERT_EQ(report.substr(0, report.find(';')), "simplify: 150 features, 3150 vertices in");
  std::size_t kept = 0;
  for (const GisFeature& line : thinned) kept += line.points.size();
  EXPECT_LT(kept, 3150u * 3 / 4);
  const Geos geos;
  const auto meet = [&](const GisFeature& a, const GisFeature& b) {
    const Geometry one(geos, LineString(geos, a.points));
    const Geometry other(geos, LineString(geos, b.points));
    return GEOSIntersects_r(geos.handle(), one.get(), other.get()) == 1;
  };
  int apart = 0;
  for (std::size_t i = 0; i < contours.size(); ++i) {
    for (std::size_t j = i + 1; j < contours.size(); ++j) {
      if (meet(contours[i], contours[j])) continue;
      ++apart;
      EXPECT_FALSE(meet(thinned[i], thinned[j])) << "contours " << i << " and " << j;
    }
  }
  EXPECT_GT(apart, 1000);
}

TEST(CleaningTest, SimplifyThinsAPlotterFilesPenPaths) {
  struct Case {
    double off;  // how far the middle vertex stands off the line, in inches
    std::string report;
    std::string thinned;
  };
  // At a tolerance of .01 inch: a vertex a hair inside it goes, a hair
  // beyond it stays.
  const Case cases[] = {
      {.004, "simplify: 1 feature, 3 vertices in; 1 feature, 2 vertices out\n", "pen path 0,0 2,0"},
      {.0099, "simplify: 1 feature, 3 vertices in; 1 feature, 2 vertices out\n", "pen path 0,0 2,0"},
      {.0101, "simplify: 1 feature, 3 vertices in; 1 feature, 3 vertices out\n", "pen path 0,0 1,.0101 2,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.off);
    std::vector<GisFeature> features = {Line(FeatureKind::kPenPath, {{0, 0}, {1, c.off}, {2, 0}})};
    EXPECT_EQ(Simplify(features, .01), c.report);
    EXPECT_EQ(Describe(features), std::vector<std::string>{c.thinned});
  }
}

TEST(CleaningTest, MergeSnapsNearEndsAndJoinsChainsOfSegments) {
  struct Case {
    std::string name;
    std::vector<GisFeature> features;
    double tolerance;
    std::string report;
    std::vector<std::string> merged;
  };
  const std::vector<Case> cases = {
      {"a chain with gaps under the tolerance, a segment apart, one too short to keep",
       {Line(FeatureKind::kLine, {{0, 0}, {1, 0}}), Line(FeatureKind::kLine, {{1.004, 0}, {2, 0}}),
        Line(FeatureKind::kLine, {{2, 1}, {2, .003}}), Line(FeatureKind::kLine, {{5, 5}, {6, 5}}),
        Line(FeatureKind::kLine, {{7, 7}, {7.002, 7}}), Line(FeatureKind::kContour, {{0, 0}, {1, 1}})},
       .01,
       "merge: 5 features, 10 vertices in; 2 features, 6 vertices out\n",
       {"contour 0,0 1,1", "line 0,0 1,0 2,0 2,1", "line 5,5 6,5"}},
      {"gaps wider than the tolerance stay",
       {Line(FeatureKind::kLine, {{0, 0}, {1, 0}}), Line(FeatureKind::kLine, {{1.004, 0}, {2, 0}})},
       .001,
       "merge: 2 features, 4 vertices in; 2 features, 4 vertices out\n",
       {"line 0,0 1,0", "line 1.004,0 2,0"}},
      // The tablet's own jitter: ends a hair inside the tolerance, across
      // a corner of the grid, join; a hair beyond it, they stay apart.
      {"a gap just inside the tolerance, on the slant",
       {Line(FeatureKind::kLine, {{0, 0}, {.995, .995}}), Line(FeatureKind::kLine, {{1.002, 1.002}, {2, 2}})},
       .01,
       "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n",
       {"line 0,0 .995,.995 2,2"}},
      {"a gap just beyond the tolerance",
       {Line(FeatureKind::kLine, {{0, 0}, {1, 0}}), Line(FeatureKind::kLine, {{1.0101, 0}, {2, 0}})},
       .01,
       "merge: 2 features, 4 vertices in; 2 features, 4 vertices out\n",
       {"line 0,0 1,0", "line 1.0101,0 2,0"}},
      {"a gap just inside a wide tolerance",
       {Line(FeatureKind::kLine, {{0, 0}, {0, 10}}), Line(FeatureKind::kLine, {{0, 10.49}, {0, 20}})},
       .5,
       "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n",
       {"line 0,0 0,10 0,20"}},
      {"three ends at one point join no chain through it",
       {Line(FeatureKind::kLine, {{0, 0}, {1, 0}}), Line(FeatureKind::kLine, {{1, 0}, {2, 0}}),
        Line(FeatureKind::kLine, {{1, 0}, {1, 1}}), Line(FeatureKind::kLine, {{2, 0}, {3, 0}})},
       .01,
       "merge: 4 features, 8 vertices in; 3 features, 7 vertices out\n",
       {"line 0,0 1,0", "line 1,0 1,1", "line 1,0 2,0 3,0"}},
      {"pen paths of a plotter file",
       {Line(FeatureKind::kPenPath, {{0, 0}, {1, 0}, {1, 1}}), Line(FeatureKind::kPenPath, {{1, 1.005}, {0, 1}})},
       .01,
       "merge: 2 features, 5 vertices in; 1 feature, 4 vertices out\n",
       {"pen path 0,0 1,0 1,1 0,1"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Merge(c.features, c.tolerance), c.report);
    EXPECT_EQ(Describe(c.features), c.merged);
  }
}

// Far coordinates and a tolerance near nothing make cells that no integer
// numbers: the ends snap as they would anywhere else.
TEST(CleaningTest, MergeSnapsFarOutAndAtTheSmallestTolerance) {
  std::vector<GisFeature> far = {Line(FeatureKind::kLine, {{1e20, 0}, {1e20, 1}}),
                                 Line(FeatureKind::kLine, {{1e20, 1}, {-1e20, 1}})};
  EXPECT_EQ(Merge(far, .01), "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n");
  EXPECT_EQ(Describe(far), std::vector<std::string>{"line -1E+20,1 1E+20,1 1E+20,0"});
  std::vector<GisFeature> near = {Line(FeatureKind::kLine, {{0, 0}, {1, 0}}),
                                  Line(FeatureKind::kLine, {{1, 0}, {1, 1}}),
                                  Line(FeatureKind::kLine, {{3, 3}, {3, 4}})};
  EXPECT_EQ(Merge(near, 5e-324), "merge: 3 features, 6 vertices in; 2 features, 5 vertices out\n");
  EXPECT_EQ(Describe(near), (std::vector<std::string>{"line 0,0 1,0 1,1", "line 3,3 3,4"}));
}

// Thinning or merging a large sheet takes minutes: a stop signal that
// comes meanwhile ends it, as it ends the reading and the writing.
TEST(CleaningTest, AStopSignalEndsTheCleaning) {
  for (const auto clean : {Simplify, Merge}) {
    const StopSignals stop_signals;
    // Pen paths: both merging and thinning work on them.
    std::vector<GisFeature> features = {Line(FeatureKind::kPenPath, {{0, 0}, {1, 0.001}, {2, 0}}),
                                        Line(FeatureKind::kPenPath, {{0, 1}, {1, 1.001}, {2, 1}})};
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_THROW(clean(features, 0.01), Interrupted);
  }
}

TEST(CleaningTest, AToleranceThatIsNoneIsRefused) {
  for (const double tolerance : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
    for (const auto clean : {Merge, Simplify}) {
      std::vector<GisFeature> features = {Line(FeatureKind::kContour, {{0, 0}, {1, 0}})};
      try {
        clean(features, tolerance);
        ADD_FAILURE() << "cleaned with " << tolerance;
      } catch (const GisError& error) {
        const std::string name = clean == Merge ? "merge" : "simplify";
        EXPECT_EQ(error.what(), name + ": the tolerance must be a number of inches above zero");
      }
    }
  }
}

}  // namespace
}  // namespace carvelin
