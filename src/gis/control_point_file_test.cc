// Control points from a file: X,Y,E,N a line, or the points file that
// QGIS's georeferencer saves, whose disabled rows are left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gis/gis_convert_command.h"
#include "fit/points_file.h"
#include "testing/gis_test_support.h"
#include "platform/posix_whole_files.h"
#include "testing/test_directory.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

std::string Described(const std::vector<ControlPoint>& points) {
  std::string text;
  for (const ControlPoint& point : points) {
    std::ostringstream line;
    line.precision(12);
    line << point.tablet.x << "," << point.tablet.y << " at " << point.map.x << "," << point.map.y << "\n";
    text += line.str();
  }
  return text;
}

// The README's sheet, as four X,Y,E,N lines and as QGIS saves it: mapX and
// mapY first, a fifth point that was switched off, and residual columns.
const std::string kPlainFile =
    "# corner ticks of the sheet\r\n"
    "1,1,633400,3567500\r\n"
    "\r\n"
    " 11, 1, 639496, 3567500\r\n"
    "11,9,639496,3572378\n"
    "1,9,633400,3572376.8";
const std::string kQgisFile =
    "#CRS: PROJCRS[\"WGS 84 / UTM zone 14N\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]]\n"
    "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
    "633400,3567500,1,1,1,0,0.3,0.3\n"
    "639496,3567500,11,1,1,0,-0.3,0.3\n"
    "1e9,1e9,5,5,0,0,0,0\n"
    "639496,3572378,11,9,1,0,0.3,0.3\n"
    "633400,3572376.8,1,9,1,0,-0.3,0.3\n";
const std::string kCorners =
    "1,1 at 633400,3567500\n"
    "11,1 at 639496,3567500\n"
    "11,9 at 639496,3572378\n"
    "1,9 at 633400,3572376.8\n";

TEST(ControlPointFileTest, ReadsPlainLinesAndTheGeoreferencersPointsFile) {
  EXPECT_EQ(Described(ParseControlPointFile(kPlainFile)), kCorners);
  EXPECT_EQ(Described(ParseControlPointFile(kQgisFile)), kCorners);
  // The columns in any order; enable may be left out.
  EXPECT_EQ(Described(ParseControlPointFile("sourceY,mapY,sourceX,mapX\n2,20,1,10\n")), "1,2 at 10,20\n");
  EXPECT_EQ(Described(ParseControlPointFile("")), "");
}

TEST(ControlPointFileTest, NamesTheLineThatWillNotDo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1,1,633400,3567500\n1,1,633400\n", "line 2: a control point is X,Y,E,N: four numbers apart by commas"},
      {"# points\n1,1,2,x\n", "line 2: a control point is X,Y,E,N: four numbers apart by commas"},
      {"mapX,mapY,sourceX\n1,2,3\n",
       "line 1: a header of control points names the columns mapX, mapY, sourceX and sourceY"},
      {"# points\nmapX,mapY,sourceX,sourceY,mapX\n1,2,3,4,5\n", "line 2: the header names the column mapX twice"},
      {"mapX,mapY,sourceX,sourceY,enable,dX,enable\n1,2,3,4,1,0,0\n",
       "line 1: the header names the column enable twice"},
      {"mapX,mapY,sourceX,sourceY,enable\n1,2,3,4,1\n1,2,3,4\n",
       "line 3: expected a row of 5 fields with numbers in mapX, mapY, sourceX and sourceY"},
      {"mapX,mapY,sourceX,sourceY,enable\n1,2,3,nan,1\n",
       "line 2: expected a row of 5 fields with numbers in mapX, mapY, sourceX and sourceY"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseControlPointFile(text);
      ADD_FAILURE() << "read " << text;
    } catch (const FitError& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

// --gcp-file places the map as the same points given one by one do.
TEST(ControlPointFileTest, PlacesTheMapAsTheSamePointsOnTheCommandLine) {
  const TemporaryDirectory directory;
  PosixWholeFiles files;
  files.Write(directory.File("job.asc"), job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  files.Write(directory.File("sheet.points"), kQgisFile);
  const auto convert = [&](const std::string& output, const std::vector<std::string>& points) {
    std::vector<std::string> arguments = {directory.File("job.asc"), "-o", directory.File(output), "--crs",
                                          "EPSG:32614"};
    arguments.insert(arguments.end(), points.begin(), points.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunGisConvert(arguments, files, out, err), 0) << err.str();
    return out.str() + gis_test::GdalReading(directory.File(output));
  };
  const std::string from_file = convert("file.gpkg", {"--gcp-file", directory.File("sheet.points")});
  EXPECT_EQ(from_file, convert("options.gpkg", {"--gcp", "1,1,633400,3567500", "--gcp", "11,1,639496,3567500",
                                                "--gcp", "11,9,639496,3572378", "--gcp", "1,9,633400,3572376.8"}));
  EXPECT_TRUE(from_file.starts_with("control point 1: residual .3 (east 0, north .3)\n")) << from_file;
}

// A file of control points is read whole: 1 MiB at most, as the man page
// says.
TEST(ControlPointFileTest, AFileOfOneMebibyteIsReadAndALargerOneRefused) {
  const TemporaryDirectory directory;
  PosixWholeFiles files;
  files.Write(directory.File("job.asc"), job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  const std::string points = directory.File("sheet.points");
  const std::string padded = kQgisFile + "#" + std::string((1 << 20) - kQgisFile.size() - 2, ' ') + "\n";
  ASSERT_EQ(padded.size(), 1u << 20);
  const auto convert = [&](const std::string& text, std::ostringstream& err) {
    files.Write(points, text);
    std::ostringstream out;
    return RunGisConvert({directory.File("job.asc"), "-o", directory.File("map.gpkg"), "--crs", "EPSG:32614",
                          "--gcp-file", points},
                         files, out, err);
  };
  std::ostringstream read, refused;
  EXPECT_EQ(convert(padded, read), 0) << read.str();
  EXPECT_EQ(convert(padded + "\n", refused), 2);
  EXPECT_EQ(refused.str().substr(0, refused.str().find('\n')),
            "carvelin-convert: --gcp-file " + points + ": a file of control points is 1 MiB at most");
}

// The job's own points file, beside it as J.points, places the map as the
// same points on the command line do, with its system and its fit; the
// report's first line says where they came from.
class JobPointsFileTest : public testing::Test {
 protected:
  JobPointsFileTest() {
    files_.Write(Job(), job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  }
  std::string Job() const { return directory_.File("job.asc"); }
  int Convert(const std::string& output, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {Job(), "-o", directory_.File(output)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    out_.str("");
    err_.str("");
    return RunGisConvert(arguments, files_, out_, err_);
  }
  std::string Reading(const std::string& output) { return gis_test::GdalReading(directory_.File(output)); }

  const TemporaryDirectory directory_;
  PosixWholeFiles files_;
  std::ostringstream out_, err_;
};

const std::vector<std::string> kCornersOnTheCommandLine = {
    "--gcp", "1,1,633400,3567500", "--gcp", "11,1,639496,3567500",
    "--gcp", "11,9,639496,3572378", "--gcp", "1,9,633400,3572376.8"};

TEST_F(JobPointsFileTest, PlacesTheMapAsTheSamePointsOnTheCommandLine) {
  files_.Write(Job() + ".points", "#CRS: EPSG:32614\n" + kQgisFile.substr(kQgisFile.find('\n') + 1));
  ASSERT_EQ(Convert("file.gpkg", {}), 0) << err_.str();
  const std::string report = out_.str();
  ASSERT_EQ(Convert("options.gpkg", {"--no-points", "--crs", "EPSG:32614"}), 2) << "--crs without points";
  std::vector<std::string> options = kCornersOnTheCommandLine;
  options.insert(options.end(), {"--crs", "EPSG:32614"});
  ASSERT_EQ(Convert("options.gpkg", options), 0) << err_.str();
  EXPECT_EQ(report, "control points from " + Job() + ".points: 4 of 5 enabled, affine\n" + out_.str());
  EXPECT_EQ(Reading("file.gpkg"), Reading("options.gpkg"));
  EXPECT_TRUE(Reading("file.gpkg").starts_with("layer lines, system EPSG:32614\n")) << Reading("file.gpkg");
  // GeoJSON's text, every digit GDAL writes, under one name (which it
  // holds too).
  std::filesystem::create_directory(directory_.File("file"));
  std::filesystem::create_directory(directory_.File("options"));
  ASSERT_EQ(Convert("file/map.geojson", {}), 0) << err_.str();
  ASSERT_EQ(Convert("options/map.geojson", options), 0) << err_.str();
  EXPECT_EQ(files_.Read(directory_.File("file/map.geojson")), files_.Read(directory_.File("options/map.geojson")));
}

// The command line wins: its points over the file's (which would fit
// nothing here), its system and fit over the file's; --no-points leaves
// the file unread.
TEST_F(JobPointsFileTest, TheCommandLineWins) {
  files_.Write(Job() + ".points", "#CRS: EPSG:4326\nmapX,mapY,sourceX,sourceY,enable\n1,2,3,4,1\n#fit:polynomial\n");
  std::vector<std::string> options = kCornersOnTheCommandLine;
  options.insert(options.end(), {"--crs", "EPSG:32614"});
  ASSERT_EQ(Convert("options.gpkg", options), 0) << err_.str();
  EXPECT_TRUE(out_.str().starts_with("control point 1: residual .3 (east 0, north .3)\n")) << out_.str();
  ASSERT_EQ(Convert("plain.gpkg", {"--no-points"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str().substr(0, err_.str().find(':', 20)),
            "carvelin-convert: wrote " + directory_.File("plain.gpkg") + ", GeoPackage in tablet inches");
  // The file's points, the command line's system and fit.
  files_.Write(Job() + ".points", kQgisFile + "#fit:polynomial\n");
  ASSERT_EQ(Convert("similar.gpkg", {"--crs", "EPSG:32614", "--fit", "similarity"}), 0) << err_.str();
  EXPECT_TRUE(out_.str().starts_with("control points from " + Job() + ".points: 4 of 5 enabled, similarity\n"))
      << out_.str();
}

TEST_F(JobPointsFileTest, AFileThatWillNotDoIsOneLineAndNothingWritten) {
  const std::string name = Job() + ".points";
  const std::string header = "mapX,mapY,sourceX,sourceY,enable\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {header + "1,2,3,4,1\n1,2,3\n", "line 3: expected a row of 5 fields with numbers in mapX, mapY, sourceX and sourceY"},
      {"#CRS: +proj=utm +zone=14 +nadgrids=@/tmp/grid.gsb\n" + header + "633400,3567500,1,1,1\n",
       "+nadgrids=@/tmp/grid.gsb names a grid: no coordinate system is read from a file, a grid or the web"},
      {header + "633400,3567500,1,1,0\n", "it names no enabled control point"},
      {kQgisFile + "#fit:polynomial\n",
       "a polynomial fit needs six control points or more (--gcp X,Y,E,N), 4 given"},
  };
  for (const auto& [text, reason] : cases) {
    files_.Write(name, text);
    EXPECT_EQ(Convert("map.gpkg", {}), 2) << reason;
    EXPECT_EQ(err_.str(), "carvelin-convert: " + name + ": " + reason + "\n");
    EXPECT_EQ(out_.str(), "");
    EXPECT_FALSE(std::filesystem::exists(directory_.File("map.gpkg"))) << reason;
  }
}

// --fit is judged with the points it fits, whichever gives them.
TEST_F(JobPointsFileTest, AFitIsRefusedWithoutThePointsItNeeds) {
  const std::string output = directory_.File("map.gpkg");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--fit", "projective", "--gcp", "1,1,0,0", "--gcp", "2,1,5,0", "--gcp", "1,2,0,5"},
       output + ": a projective fit needs four control points or more (--gcp X,Y,E,N), 3 given"},
      {{"--no-points", "--fit", "affine"}, output + ": a fit (--fit) needs control points (--gcp) to fit"},
  };
  for (const auto& [options, message] : cases) {
    EXPECT_EQ(Convert("map.gpkg", options), 2) << message;
    EXPECT_EQ(err_.str(), "carvelin-convert: " + message + "\n");
    EXPECT_FALSE(std::filesystem::exists(output)) << message;
  }
}

}  // namespace
}  // namespace carvelin
