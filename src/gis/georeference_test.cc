#include "fit/points_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/gis_test_support.h"
#include "testing/job_test_support.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

// Four corners of a two-inch square on the tablet, placed on a map in UTM
// zone 14 by E = 500000 + 600 X - 100 Y, N = 4000000 + 100 X + 600 Y, then
// moved by (.3, -.4) times (X - 2)(Y - 2). That pattern (+1, -1, -1, +1) is
// orthogonal to 1, X and Y over the four corners, so the least-squares fit
// is the transform itself, and each residual is the move: (.3, -.4) at the
// first and last point, (-.3, .4) at the others, .5 long; the RMS is .5.
const std::vector<ControlPoint> kCorners = {
    {{1, 1}, {500500.3, 4000699.6}},
    {{3, 1}, {501699.7, 4000900.4}},
    {{1, 3}, {500299.7, 4001900.4}},
    {{3, 3}, {501500.3, 4002099.6}},
};

TEST(GeoreferenceTest, FourControlPointsGiveTheResidualsAndRmsOfTheHandComputation) {
  const Fit fit = Fit::Of(FitKind::kAffine, kCorners);
  const double expected[][2] = {{.3, -.4}, {-.3, .4}, {-.3, .4}, {.3, -.4}};
  ASSERT_EQ(fit.residuals().size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(fit.residuals()[i].east, expected[i][0], 1e-6) << i;
    EXPECT_NEAR(fit.residuals()[i].north, expected[i][1], 1e-6) << i;
    EXPECT_NEAR(fit.residuals()[i].distance, .5, 1e-6) << i;
  }
  EXPECT_NEAR(fit.rms(), .5, 1e-6);
  const Position centre = fit.Apply({2, 2});
  EXPECT_NEAR(centre.x, 501000, 1e-6);
  EXPECT_NEAR(centre.y, 4001400, 1e-6);
  EXPECT_EQ(ResidualReport(fit),
            "control point 1: residual .5 (east .3, north -.4)\n"
            "control point 2: residual .5 (east -.3, north .4)\n"
            "control point 3: residual .5 (east -.3, north .4)\n"
            "control point 4: residual .5 (east .3, north -.4)\n"
            "RMS residual .5 in map units\n");
}

TEST(GeoreferenceTest, ExactControlPointsLeaveNoResidual) {
  const Fit fit = Fit::Of(FitKind::kAffine, {{{0, 0}, {10, 20}}, {{1, 0}, {12, 20}}, {{0, 1}, {10, 23}}});
  EXPECT_NEAR(fit.rms(), 0, 1e-9);
  const Position far = fit.Apply({5, 7});
  EXPECT_NEAR(far.x, 20, 1e-9);
  EXPECT_NEAR(far.y, 41, 1e-9);
}

TEST(GeoreferenceTest, RefusesTooFewControlPointsAndPointsOnOneLine) {
  struct Case {
    std::vector<ControlPoint> points;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "georeferencing needs three control points or more (--gcp X,Y,E,N), 0 given"},
      {{kCorners[0], kCorners[1]}, "georeferencing needs three control points or more (--gcp X,Y,E,N), 2 given"},
      {{{{0, 0}, {0, 0}}, {{1, 1}, {5, 0}}, {{2, 2}, {0, 5}}},
       "the control points lie on one line on the tablet: they fix no transform"},
      // A hundredth of an inch off the line across ten inches.
      {{{{0, 0}, {0, 0}}, {{10, 0}, {5, 0}}, {{5, .01}, {0, 5}}},
       "the control points lie on one line on the tablet: they fix no transform"},
      // Three tablet points for one map point.
      {{{{0, 0}, {0, 0}}, {{1, 1}, {0, 0}}, {{0, 1}, {0, 0}}},
       "the control points lie on one line on the map: they fix no transform"},
      {{{{0, 0}, {0, 0}}, {{1, 0}, {5, 5}}, {{0, 1}, {10, 10}}},
       "the control points lie on one line on the map: they fix no transform"},
  };
  for (const Case& c : cases) {
    try {
      Fit::Of(FitKind::kAffine, c.points);
      ADD_FAILURE() << "fitted: " << c.message;
    } catch (const FitError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(GeoreferenceTest, AControlPointIsFourNumbers) {
  const std::optional<ControlPoint> point = ParseControlPoint("1.5,-2,500000.25,4e6");
  ASSERT_TRUE(point);
  EXPECT_EQ(point->tablet.x, 1.5);
  EXPECT_EQ(point->tablet.y, -2);
  EXPECT_EQ(point->map.x, 500000.25);
  EXPECT_EQ(point->map.y, 4e6);
  for (const std::string bad : {"", "1,2,3", "1,2,3,4,5", "1,2,3,x", "1,,3,4", "1 ,2,3,4", "1,2,3,4,",
                                "1,2,3,inf", "1,2,3,nan"}) {
    EXPECT_FALSE(ParseControlPoint(bad)) << bad;
  }
}

// The check that control points span a plane takes them once each, and
// measures each from the line that fits them all: a thousand points along
// a line are on it, and one that stands two hundredths of their spread off
// it makes a plane.
TEST(GeoreferenceTest, ManyControlPointsAreCheckedForALineAsAFewAre) {
  std::vector<ControlPoint> points;
  for (int i = 0; i < 30000; ++i) {
    const double x = i / 3000.0;
    points.push_back({{x, .5 * x + (i % 2 ? .004 : -.004)}, {500000 + 100 * x, 4000000 + 10.0 * (i % 7)}});
  }
  try {
    Fit::Of(FitKind::kAffine, points);
    ADD_FAILURE() << "fitted";
  } catch (const FitError& error) {
    EXPECT_STREQ(error.what(), "the control points lie on one line on the tablet: they fix no transform");
  }
  points.push_back({{5, 2.5 + .02 * std::hypot(10, 5)}, {500500, 4000000}});
  EXPECT_EQ(Fit::Of(FitKind::kAffine, points).residuals().size(), 30001u);
}

TEST(GeoreferenceTest, AFitBeyondFiniteNumbersIsNone) {
  const std::vector<std::vector<ControlPoint>> too_far = {
      // Residuals beyond double precision.
      {{{0, 0}, {0, 0}}, {{1, 0}, {1e308, 0}}, {{0, 1}, {0, 1e308}}},
      // Residuals of 1E+200, whose squares are beyond it.
      {{{0, 0}, {0, 0}}, {{1, 0}, {1e200, 0}}, {{0, 1}, {0, 1e200}}, {{1, 1}, {1e200, -1e200}}},
  };
  for (const std::vector<ControlPoint>& points : too_far) {
    try {
      Fit::Of(FitKind::kAffine, points);
      ADD_FAILURE() << "fitted " << points[1].map.x;
    } catch (const FitError& error) {
      EXPECT_STREQ(error.what(), "the control points lie too far out: their fit runs beyond finite numbers");
    }
  }
  // Far out, but within the numbers: tablet points too.
  const Fit fit = Fit::Of(FitKind::kAffine, {{{0, 0}, {0, 0}}, {{1e300, 0}, {1e6, 0}}, {{0, 1e300}, {0, 1e6}}});
  EXPECT_NEAR(fit.Apply({1e300, 1e300}).x, 1e6, 1e-3);
}

// The job's line from (2, 2) to (1, 3) inches lands where the hand
// computation above puts it, in a GeoPackage that names its system.
TEST(GeoreferenceTest, TheOutputIsInTheMapsCoordinatesAndSystem) {
  const TemporaryDirectory directory;
  std::ofstream(directory.File("job.asc"), std::ios::binary) << "line\r\n0 1 0  2  2  1  3 \r\nEOF\r\n";
  std::vector<std::string> arguments = {ProgramPath("carvelin-convert"), directory.File("job.asc"), "-o",
                                        directory.File("map.gpkg"), "--crs", "EPSG:32614"};
  for (const ControlPoint& point : kCorners) {
    std::ostringstream text;
    text.precision(12);
    text << point.tablet.x << "," << point.tablet.y << "," << point.map.x << "," << point.map.y;
    arguments.insert(arguments.end(), {"--gcp", text.str()});
  }
  const ProgramRun run = RunProgram(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, ResidualReport(Fit::Of(FitKind::kAffine, kCorners)));
  EXPECT_EQ(gis_test::GdalReading(directory.File("map.gpkg")),
            "layer lines, system EPSG:32614\n"
            "LINESTRING (501000 4001400, 500300 4001900) feature=line\n"
            "layer points, system EPSG:32614\n");
}

// Every vertex of a long contour and of a short one is written where the
// fit puts it, to the last bit, in each format that keeps doubles: the
// domain is checked on a line's extent, and the coordinates are the fit's
// own whatever is checked.
TEST(GeoreferenceTest, EveryPlacedVertexIsTheFitsToTheLastBit) {
  const TemporaryDirectory directory;
  std::vector<Position> long_contour;
  for (int i = 0; i < 12; ++i) long_contour.push_back({1 + i * .125, 1 + (i * i % 7) * .375});
  std::vector<Position> short_contour = {{2.5, 2.5}, {2.75, 2.625}};
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, [&](FeatureWriter& writer) {
    for (const std::vector<Position>* contour : {&long_contour, &short_contour}) {
      std::vector<MapPoint> counts;
      for (const Position& point : *contour) {
        counts.push_back({static_cast<float>(point.x * 1000), static_cast<float>(point.y * 1000)});
      }
      writer.Contour(counts);
    }
  });
  std::ofstream(directory.File("job.asc"), std::ios::binary) << job;
  const Fit fit = Fit::Of(FitKind::kAffine, kCorners);
  for (const std::string output : {"map.gpkg", "map.shp"}) {
    SCOPED_TRACE(output);
    std::vector<std::string> arguments = {ProgramPath("carvelin-convert"), directory.File("job.asc"), "-o",
                                          directory.File(output), "--crs", "EPSG:32614"};
    for (const ControlPoint& point : kCorners) {
      std::ostringstream text;
      text.precision(17);
      text << point.tablet.x << "," << point.tablet.y << "," << point.map.x << "," << point.map.y;
      arguments.insert(arguments.end(), {"--gcp", text.str()});
    }
    const ProgramRun run = RunProgram(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    GDALAllRegister();
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(directory.File(output).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    ASSERT_TRUE(dataset);
    OGRLayer* lines = dataset->GetLayer(0);
    std::vector<std::vector<Position>> written;
    for (const auto& feature : *lines) {
      const OGRLineString* line = feature->GetGeometryRef()->toLineString();
      written.emplace_back();
      for (const OGRPoint& point : *line) written.back().push_back({point.getX(), point.getY()});
    }
    ASSERT_EQ(written.size(), 2u);
    const std::vector<Position>* contours[] = {&long_contour, &short_contour};
    for (std::size_t c = 0; c < 2; ++c) {
      ASSERT_EQ(written[c].size(), contours[c]->size());
      for (std::size_t i = 0; i < written[c].size(); ++i) {
        const Position placed = fit.Apply((*contours[c])[i]);
        EXPECT_EQ(written[c][i].x, placed.x) << "contour " << c << " vertex " << i;
        EXPECT_EQ(written[c][i].y, placed.y) << "contour " << c << " vertex " << i;
      }
    }
  }
}

// A long contour whose extent leaves the domain is looked at vertex by
// vertex, and the message names the first vertex outside, as for a short
// line.
TEST(GeoreferenceTest, ALongContourOutsideTheDomainIsNamedByItsFirstVertexOutside) {
  const TemporaryDirectory directory;
  const std::string job = job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& writer) {
    writer.Contour(std::vector<MapPoint>{{1000, 80000}, {2000, 85000}, {3000, 89000}, {4000, 93500},
                                         {5000, 96250}, {6000, 88000}});
  });
  std::ofstream(directory.File("job.asc"), std::ios::binary) << job;
  const ProgramRun run = RunProgram({ProgramPath("carvelin-convert"), directory.File("job.asc"), "-o",
                                     directory.File("map.gpkg"), "--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp",
                                     "0,1,0,1", "--crs", "EPSG:4326"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "carvelin-convert: feature 1 (a contour) lies outside the coordinate system's domain: latitude 93.5 "
            "is beyond the pole\n");
}

}  // namespace
}  // namespace carvelin
