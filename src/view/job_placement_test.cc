#include "view/job_placement.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_watched_file.h"

namespace carvelin {
namespace {

// Tablet inches are kilometres from the central meridian of UTM zone 14N
// (99 W) on the equator.
constexpr const char* kEquator =
    "0,0,500000,0\n"
    "10,0,510000,0\n"
    "0,10,500000,10000\n";

class JobPlacementTest : public testing::Test {
 protected:
  FakeWatchedFile file_;
  JobPlacement placement_{file_, "job.asc.points"};
};

TEST_F(JobPlacementTest, PlacesTheMapOnTheGlobeThroughItsSystem) {
  file_.Create("#CRS: EPSG:32614\n" + std::string(kEquator));
  EXPECT_TRUE(placement_.Refresh());
  ASSERT_TRUE(placement_.placed()) << placement_.refusal();
  const Position map = placement_.OnMap({0, 0});
  EXPECT_NEAR(map.x, 500000, 1e-6);
  EXPECT_NEAR(map.y, 0, 1e-6);
  // The central meridian on the equator.
  const Position globe = placement_.OnGlobe(map);
  EXPECT_NEAR(globe.x, -99, 1e-9);
  EXPECT_NEAR(globe.y, 0, 1e-9);
  EXPECT_EQ(placement_.system_uri(), "http://www.opengis.net/def/crs/EPSG/0/32614");
  EXPECT_FALSE(placement_.north_first());
  // Looked at again unchanged: the same placement.
  const std::uint64_t version = placement_.version();
  EXPECT_FALSE(placement_.Refresh());
  EXPECT_EQ(placement_.version(), version);
}

TEST_F(JobPlacementTest, KnowsASystemThatGivesNorthFirst) {
  file_.Create("#CRS: EPSG:4326\n0,0,-97,32\n10,0,-96,32\n0,10,-97,33\n");
  placement_.Refresh();
  ASSERT_TRUE(placement_.placed()) << placement_.refusal();
  EXPECT_TRUE(placement_.north_first());
  const Position globe = placement_.OnGlobe(placement_.OnMap({5, 5}));
  EXPECT_NEAR(globe.x, -96.5, 1e-9);
  EXPECT_NEAR(globe.y, 32.5, 1e-9);
}

TEST_F(JobPlacementTest, SaysWhyAJobIsNotPlaced) {
  const struct {
    std::string file;
    std::string refusal;
  } cases[] = {
      {std::string(kEquator), "job.asc.points names no coordinate system (its first line #CRS: )"},
      {"#CRS: +proj=utm +zone=14 +init=/etc/passwd\n" + std::string(kEquator),
       "job.asc.points: its coordinate system is a PROJ string; it takes WKT, PROJJSON or an authority's code"},
      {"#CRS: EPSG:999999\n" + std::string(kEquator), "job.asc.points: PROJ does not know its coordinate system"},
      {"#CRS: EPSG:32614\n1,2\n", "job.asc.points: line 2: a control point is X,Y,E,N: four numbers apart by commas"},
  };
  for (const auto& [text, refusal] : cases) {
    file_.Create(text);
    EXPECT_TRUE(placement_.Refresh());
    EXPECT_FALSE(placement_.placed());
    EXPECT_EQ(placement_.refusal(), "The job is not placed on the map: " + refusal + ".") << text;
  }
  file_.Remove();
  EXPECT_TRUE(placement_.Refresh());
  EXPECT_EQ(placement_.refusal(),
            "The job is not placed on the map: there is no job.asc.points beside the job to place it on the map: "
            "calibrate it first.");
  EXPECT_FALSE(placement_.Refresh());
}

}  // namespace
}  // namespace carvelin
