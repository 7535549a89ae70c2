#include "view/calibration_store.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "view/test_kept_file.h"
#include "readers/job.h"

namespace carvelin {

void PrintTo(const WriteAnswer& answer, std::ostream* out);

namespace {

constexpr std::size_t kAll = 1 << 20;

constexpr const char* kUtm = "EPSG:32614";

class CalibrationStoreTest : public testing::Test {
 protected:
  // The calibration events a page gets from here on.
  std::string Events() {
    std::string events = drawing_.NextEvents(page_, kAll);
    return events.substr(std::min(events.find("event: calibration"), events.size()));
  }

  WriteAnswer Ask(CalibrationChange change) { return store_.Change({version_++, std::move(change)}); }

  // Three corners of a sheet placed 100 m to the inch from 500000, 4100000.
  void ThreeCorners() {
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 8.0}}) {
      ASSERT_EQ(Ask(AddControlPoint{{x, y}, {std::to_string(500000 + 100 * x), std::to_string(4100000 + 100 * y)}})
                    .status,
                200);
    }
  }

  MemoryKeptFile file_{"job.asc.points"};
  LiveDrawing drawing_;
  std::vector<std::string> said_;
  CalibrationStore store_{file_, "job.asc.points", "job.asc", drawing_, [this](const std::string& line) { said_.push_back(line); }};
  LiveDrawing::Cursor page_;
  std::uint64_t version_ = 1;
};

TEST_F(CalibrationStoreTest, EachChangeReplacesThePointsFileAndGoesToThePages) {
  store_.Open();
  EXPECT_EQ(Events(),
            "event: calibration\ndata: {\"version\":1,\"readOnly\":false,\"notice\":null,\"system\":null,"
            "\"fit\":\"affine\",\"refusal\":\"georeferencing needs three control points or more (--gcp X,Y,E,N), 0 "
            "given\",\"points\":[],\"rms\":null,\"kinds\":["
            "{\"fit\":\"similarity\",\"rms\":null,\"refusal\":\"a similarity fit needs two control points or more "
            "(--gcp X,Y,E,N), 0 given\"},"
            "{\"fit\":\"affine\",\"rms\":null,\"refusal\":\"georeferencing needs three control points or more "
            "(--gcp X,Y,E,N), 0 given\"},"
            "{\"fit\":\"projective\",\"rms\":null,\"refusal\":\"a projective fit needs four control points or more "
            "(--gcp X,Y,E,N), 0 given\"},"
            "{\"fit\":\"polynomial\",\"rms\":null,\"refusal\":\"a polynomial fit needs six control points or more "
            "(--gcp X,Y,E,N), 0 given\"}],\"transform\":null}\n\n");
  EXPECT_EQ(Ask(AddControlPoint{{1, 2}, {" 500100", "4100200.5 "}}), (WriteAnswer{200, "{\"version\":2}\n"}));
  EXPECT_EQ(file_.bytes, "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:affine\n"
                         "500100,4100200.5,1,2,1,0,0,0\n");
  EXPECT_EQ(Ask(SetControlPoint{1, std::nullopt, std::nullopt, false}), (WriteAnswer{200, "{\"version\":3}\n"}));
  EXPECT_EQ(Ask(SetFitKind{FitKind::kSimilarity}), (WriteAnswer{200, "{\"version\":4}\n"}));
  EXPECT_EQ(file_.bytes, "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:similarity\n"
                         "500100,4100200.5,1,2,0,0,0,0\n");
  const std::string events = Events();
  EXPECT_NE(events.find("\"version\":4,"), std::string::npos) << events;
  EXPECT_NE(events.find("\"points\":[{\"x\":1,\"y\":2,\"east\":500100,\"north\":4100200.5,\"enabled\":false,"
                        "\"dE\":null,\"dN\":null,\"residual\":null,\"leftOut\":null}]"),
            std::string::npos)
      << events;
  EXPECT_EQ(Ask(RemoveControlPoint{1}), (WriteAnswer{200, "{\"version\":5}\n"}));
  EXPECT_EQ(file_.bytes, "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:similarity\n");
}

// The table: each point's residual, left out too, the RMS of every kind.
TEST_F(CalibrationStoreTest, TheTableIsTheFitsOfThePoints) {
  store_.Open();
  ThreeCorners();
  // A fourth point 3 m east of where the sheet has it.
  ASSERT_EQ(Ask(AddControlPoint{{0, 8}, {"500003", "4100800"}}).status, 200);
  const std::string events = Events();
  const std::string last = events.substr(events.rfind("event: calibration"));
  // Affine, four points: the move spreads over them as 3/4, -3/4, 3/4,
  // -3/4 of ... with a leverage of 3/4 each, the residual of each point is
  // 3/4 m east on alternate corners; left out, the others place the moved
  // point 3 m off, and each other point 3 m off too.
  EXPECT_NE(last.find("{\"x\":0,\"y\":8,\"east\":500003,\"north\":4100800,\"enabled\":true,\"dE\":0.75,\"dN\":0,"
                      "\"residual\":0.75,\"leftOut\":3}"),
            std::string::npos)
      << last;
  EXPECT_NE(last.find("\"rms\":0.75,"), std::string::npos) << last;
  EXPECT_NE(last.find("{\"fit\":\"projective\",\"rms\":0,\"refusal\":\"\"}"), std::string::npos) << last;
}

TEST_F(CalibrationStoreTest, MapCoordinatesMayBeLongitudeAndLatitude) {
  store_.Open();
  ASSERT_EQ(Ask(SetMapSystem{kUtm}).status, 200);
  // The zone's central meridian, 99°W, is at 500000 east.
  ASSERT_EQ(Ask(AddControlPoint{{1, 1}, {"99\u00b00'0\"W", "37\u00b0 N", true}}), (WriteAnswer{200, "{\"version\":3}\n"}));
  const std::string events = Events();
  EXPECT_NE(events.find("\"system\":{\"text\":\"EPSG:32614\",\"name\":\"EPSG:32614 (WGS 84 / UTM zone 14N)\","
                        "\"projected\":true,\"unit\":\"metre\",\"metresPerUnit\":1}"),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("{\"x\":1,\"y\":1,\"east\":500000,\"north\":4094872.37045"), std::string::npos) << events;
  EXPECT_TRUE(file_.bytes->starts_with("#CRS: PROJCRS[\"WGS 84 / UTM zone 14N\""));
  EXPECT_NE(file_.bytes->find("ID[\"EPSG\",32614]]\nmapX,"), std::string::npos);
  EXPECT_EQ(store_.LonLat({500000, 0}), (WriteAnswer{200, "{\"longitude\":-99,\"latitude\":0}"}));
}

// Each refusal is one line, and leaves the file and the version as they
// were.
TEST_F(CalibrationStoreTest, RefusesWhatWillNotDo) {
  store_.Open();
  ThreeCorners();
  const std::string before = *file_.bytes;
  const std::string events = Events();
  const struct {
    CalibrationChange change;
    std::string line;
  } kCases[] = {
      {AddControlPoint{{1, 1}, {"5OOOOO", "4100000"}}, "the easting 5OOOOO is not a number"},
      {AddControlPoint{{1, 1}, {"500000", "1e999"}}, "the northing 1e999 is not a number"},
      {AddControlPoint{{1, 1}, {"500000", ""}}, "the northing  is not a number"},
      {AddControlPoint{{1, 1}, {"99W", "37N", true}}, "a longitude and latitude need the map's coordinate system first"},
      {SetMapSystem{"+proj=longlat +nadgrids=/dev/zero"},
       "+proj=longlat +nadgrids=/dev/zero: +nadgrids=/dev/zero names a grid: no coordinate system is read from a "
       "file, a grid or the web"},
      {SetMapSystem{"EPSG:99999"}, "unknown coordinate reference system EPSG:99999"},
      {SetMapSystem{"EPSG:32614+5703"},
       "EPSG:32614+5703: is a compound coordinate system, which is not supported (the map has no heights): give its "
       "horizontal system alone, EPSG:32614"},
      {SetMapSystem{""}, ": names no coordinate system"},
      {SetControlPoint{4, std::nullopt, std::nullopt, false}, "there is no control point 4 (there are 3)"},
      {RemoveControlPoint{9}, "there is no control point 9 (there are 3)"},
  };
  for (const auto& refused : kCases) {
    EXPECT_EQ(store_.Change({version_, refused.change}), (WriteAnswer{400, refused.line + "\n"}));
  }
  EXPECT_EQ(store_.Change({1, SetFitKind{FitKind::kProjective}}),
            (WriteAnswer{409, "the calibration has changed since version 1 (now 4): take the new one and try "
                              "again\n"}));
  EXPECT_EQ(file_.bytes, before);
  EXPECT_EQ(Events(), "");
  EXPECT_TRUE(said_.empty());
}

TEST_F(CalibrationStoreTest, RefusesDegreesBeyondTheirRange) {
  store_.Open();
  ASSERT_EQ(Ask(SetMapSystem{kUtm}).status, 200);
  const struct {
    const char* longitude;
    const char* latitude;
    std::string line;
  } kCases[] = {
      {"181", "37", "the longitude 181 is beyond 180 degrees"},
      {"99W", "90\u00b00'1\"N", "the latitude 90\u00b00'1\"N is beyond 90 degrees"},
      {"99\u00b060'W", "37N", "the longitude 99\u00b060'W has minutes of 60 or more"},
      {"99\u00b00'60\"W", "37N", "the longitude 99\u00b00'60\"W has seconds of 60 or more"},
      {"37N", "37N", "the longitude 37N names a hemisphere of the latitude (N or S)"},
      {"99W", "99W", "the latitude 99W names a hemisphere of the longitude (E or W)"},
      {"ninety", "37", "the longitude ninety is not degrees (97.5, -97.5, 97.5W or 97\u00b030'15\"W)"},
      {"-99W", "37", "the longitude -99W is not degrees (97.5, -97.5, 97.5W or 97\u00b030'15\"W)"},
      {"99 -30 W", "37", "the longitude 99 -30 W is not degrees (97.5, -97.5, 97.5W or 97\u00b030'15\"W)"},
  };
  for (const auto& refused : kCases) {
    EXPECT_EQ(store_.Change({version_, AddControlPoint{{1, 1}, {refused.longitude, refused.latitude, true}}}),
              (WriteAnswer{400, refused.line + "\n"}));
  }
}

TEST_F(CalibrationStoreTest, TakesThePointsFileOfTheJob) {
  file_.bytes = "#CRS: EPSG:32614\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
                "500000,4100000,0,0,1,0,0,0\n501000,4100000,10,0,0,0,0,0\n#fit:similarity\n";
  store_.Open();
  const std::string events = Events();
  EXPECT_NE(events.find("\"system\":{\"text\":\"EPSG:32614\",\"name\":\"EPSG:32614 (WGS 84 / UTM zone 14N)\""),
            std::string::npos)
      << events;
  EXPECT_NE(events.find("\"fit\":\"similarity\""), std::string::npos) << events;
  EXPECT_NE(events.find("{\"x\":10,\"y\":0,\"east\":501000,\"north\":4100000,\"enabled\":false,"), std::string::npos)
      << events;
  EXPECT_TRUE(said_.empty());
}

// A points file that cannot be taken is kept aside, never replaced.
TEST_F(CalibrationStoreTest, MovesAsideAPointsFileItCannotTake) {
  const struct {
    std::string bytes;
    std::string said;
  } kCases[] = {
      {"1,2,3\n", "job.asc.points: line 1: a control point is X,Y,E,N: four numbers apart by commas; nothing is "
                  "applied from it, and it is kept aside at the first change"},
      {"#CRS: +init=epsg:32614\n0,0,0,0\n",
       "job.asc.points: +init=epsg:32614: +init=epsg:32614 names a file: no coordinate system is read from a file, a "
       "grid or the web; nothing is applied from it, and it is kept aside at the first change"},
  };
  for (const auto& stale : kCases) {
    MemoryKeptFile file("job.asc.points");
    file.bytes = stale.bytes;
    LiveDrawing drawing;
    std::vector<std::string> said;
    CalibrationStore store(file, "job.asc.points", "job.asc", drawing, [&](const std::string& line) { said.push_back(line); });
    store.Open();
    EXPECT_EQ(said, std::vector<std::string>{stale.said});
    ASSERT_EQ(store.Change({1, SetFitKind{FitKind::kProjective}}).status, 200);
    EXPECT_EQ(file.aside, std::vector<std::string>{stale.bytes});
    EXPECT_EQ(file.bytes, "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:projective\n");
    EXPECT_EQ(said.back(), "job.asc.points could not be taken: it is kept as job.asc.points.1");
    // Once aside, the next change replaces the job's own file.
    ASSERT_EQ(store.Change({2, SetFitKind{FitKind::kAffine}}).status, 200);
    EXPECT_EQ(file.aside.size(), 1u);
  }
}

// The file names the job it was made on by its first feature: the points
// of another job under the job's name (replaced, or started over with
// another feature) are applied to none, and kept aside at the first change.
TEST_F(CalibrationStoreTest, APointsFileOfAnotherJobIsKeptAside) {
  const std::string rows = "#CRS: \nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n500000,4100000,1,1,1,0,0,0\n"
                           "#fit:similarity\n";
  const JobFeature first = PolyRecord{{{1, 1}, {2, 2}}};
  const struct {
    std::string file;
    std::size_t points;  // applied
    std::vector<std::string> said;
  } kCases[] = {
      {rows + "#job:contour:1000:1000\n", 1, {}},
      // QGIS's own file names no job: it is taken for any.
      {rows, 1, {}},
      {rows + "#job:well-symbol:1000:1000\n", 0,
       {"job.asc.points does not match job.asc (its points were picked on a job that began with another feature): "
        "they are not applied"}},
  };
  for (const auto& job : kCases) {
    MemoryKeptFile file("job.asc.points");
    file.bytes = job.file;
    LiveDrawing drawing;
    std::vector<std::string> said;
    CalibrationStore store(file, "job.asc.points", "job.asc", drawing,
                           [&](const std::string& line) { said.push_back(line); });
    store.Open();
    store.Add(SymbolDefinition{});
    store.Add(first);
    store.Flush();
    EXPECT_EQ(said, job.said);
    std::string events = drawing.NextEvents(page_ = {}, kAll);
    events = events.substr(events.rfind("event: calibration"));
    EXPECT_EQ(events.find("\"points\":[]") == std::string::npos, job.points == 1) << events;
    const std::uint64_t version = job.points == 1 ? 1 : 2;
    ASSERT_EQ(store.Change({version, SetFitKind{FitKind::kAffine}}).status, 200);
    // Written, it names the job it belongs to now.
    EXPECT_NE(file.bytes->find("\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:affine #job:contour:1000:1000\n"),
              std::string::npos)
        << *file.bytes;
    EXPECT_EQ(file.aside, job.points == 1 ? std::vector<std::string>{} : std::vector<std::string>{job.file});
    if (job.points == 0) {
      EXPECT_EQ(said.back(), "job.asc.points did not match job.asc: it is kept as job.asc.points.1");
    }
  }
  // Started over with another first feature, the job's own points are
  // another job's.
  file_.bytes = rows + "#job:contour:1000:1000\n";
  store_.Open();
  store_.Add(first);
  store_.StartOver();
  store_.Add(PolyRecord{{{3, 1}, {4, 2}}});
  store_.Flush();
  EXPECT_EQ(said_, std::vector<std::string>{"job.asc.points does not match job.asc (its points were picked on a job "
                                            "that began with another feature): they are not applied"});
}

TEST_F(CalibrationStoreTest, AFullDiskKeepsTheOldFileAndSaysSo) {
  store_.Open();
  ThreeCorners();
  const std::string before = *file_.bytes;
  Events();
  file_.disk_full = true;
  EXPECT_EQ(Ask(SetControlPoint{2, std::nullopt, std::nullopt, false}),
            (WriteAnswer{500, "cannot write job.asc.points: No space left on device; job.asc.points is as it was\n"}));
  EXPECT_EQ(file_.bytes, before);
  EXPECT_EQ(Events(), "");
  // The change is not made: the next one is based on the same version.
  file_.disk_full = false;
  EXPECT_EQ(store_.Change({4, SetFitKind{FitKind::kSimilarity}}), (WriteAnswer{200, "{\"version\":5}\n"}));
}

TEST_F(CalibrationStoreTest, AnotherViewsPointsFileIsOnlyShown) {
  file_.claimed_elsewhere = true;
  store_.Open();
  EXPECT_EQ(said_, std::vector<std::string>{"another carvelin-view keeps job.asc.points: this one only shows it"});
  EXPECT_EQ(Ask(SetFitKind{FitKind::kSimilarity}),
            (WriteAnswer{403, "another carvelin-view keeps job.asc.points: this one only shows it\n"}));
  EXPECT_FALSE(file_.bytes);
}

}  // namespace
}  // namespace carvelin
