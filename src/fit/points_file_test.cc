#include "fit/points_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_whole_files.h"
#include "testing/test_directory.h"

namespace carvelin {
namespace {

// The README's sheet as QGIS's georeferencer saves it: its system, mapX
// and mapY first, a point that was switched off, and residual columns.
const std::string kQgisFile =
    "#CRS: PROJCRS[\"WGS 84 / UTM zone 14N\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]]\r\n"
    "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\r\n"
    "633400,3567500,1,1,1,0,0.3,0.3\r\n"
    "639496,3567500,11,1,1,0,-0.3,0.3\r\n"
    "1e9,1e9,5,5,0,0,0,0\r\n"
    "639496,3572378,11,9,1,0,0.3,0.3\r\n"
    "633400,3572376.8,1,9,1,0,-0.3,0.3\r\n";

TEST(PointsFileTest, ReadsTheSystemEveryPointAndTheFit) {
  const PointsFile file = ParsePointsFile(kQgisFile);
  EXPECT_EQ(file.system,
            "PROJCRS[\"WGS 84 / UTM zone 14N\",BASEGEOGCRS[\"WGS 84\",DATUM[\"World Geodetic System 1984\"]]]");
  EXPECT_EQ(file.fit, std::nullopt);
  ASSERT_EQ(file.points.size(), 5u);
  EXPECT_FALSE(file.points[2].enabled);
  EXPECT_EQ(file.points[2].point.map.x, 1e9);
  EXPECT_EQ(file.points[3].point.tablet.x, 11);
  EXPECT_EQ(file.points[4].point.map.y, 3572376.8);
  EXPECT_EQ(ParsePointsFile(kQgisFile + "#fit:projective\r\n").fit, FitKind::kProjective);
  // A # line elsewhere is a comment, not a system.
  EXPECT_EQ(ParsePointsFile("# sheet 4\n#CRS: EPSG:32614\n1,1,2,2\n").system, "");
}

TEST(PointsFileTest, NamesTheLineOfAFitItDoesNotKnowASystemWithAControlCharacterAndAMarkOfTwoWords) {
  const std::pair<std::string, std::string> cases[] = {
      {kQgisFile + "#fit:helmert\n", "line 8: the fit is similarity, affine, projective or polynomial"},
      {std::string("#CRS: EPSG:\r32614\nmapX,mapY,sourceX,sourceY\n1,1,2,2\n"),
       "line 1: the coordinate system holds a control character"},
      {std::string("#CRS: EPSG:\x0b" "32614\n1,1,2,2\n"), "line 1: the coordinate system holds a control character"},
      // A mark that could not be written back on the header's line.
      {std::string("#job:,\n"), "line 1: the job's mark is one word without commas"},
      {kQgisFile + "#job:line:1 2\n", "line 8: the job's mark is one word without commas"},
      {std::string("#job:a\0b\n", 10), "line 1: the job's mark is one word without commas"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParsePointsFile(text);
      ADD_FAILURE() << "read: " << text;
    } catch (const FitError& error) {
      EXPECT_STREQ(error.what(), message.c_str());
    }
  }
}

// Written as QGIS writes it, with each point's residual under the file's
// fit, and the fit in the last line. The README's corners leave .3 north
// at each; their fit, worked out from those residuals, is E = 633400 +
// 609.6 (X - 1), N = 3567499.7 + .06 (X - 1) + 609.675 (Y - 1): at (6, 5)
// it is (636448, 3569938.7), which the point switched off misses by
// (2, -2), the root of 8 long.
TEST(PointsFileTest, WritesWhatItReadsWithTheResidualsOfItsFit) {
  PointsFile file = ParsePointsFile(kQgisFile);
  file.system = "EPSG:32614";
  file.points[2].point = {{6, 5}, {636450, 3569936.7}};
  EXPECT_EQ(PointsFileText(file),
            "#CRS: EPSG:32614\n"
            "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:affine\n"
            "633400,3567500,1,1,1,0,0.3,0.3\n"
            "639496,3567500,11,1,1,0,-0.3,0.3\n"
            "636450,3569936.7,6,5,0,2,-2,2.828427\n"
            "639496,3572378,11,9,1,0,0.3,0.3\n"
            "633400,3572376.8,1,9,1,0,-0.3,0.3\n");
  // One point fixes no similarity: no residual to give.
  // Round coordinates are written as they are typed, without an exponent.
  file.fit = FitKind::kSimilarity;
  file.points.resize(1);
  file.points[0].point.map = {500000, 4000000};
  EXPECT_EQ(PointsFileText(file),
            "#CRS: EPSG:32614\n"
            "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:similarity\n"
            "500000,4000000,1,1,1,0,0,0\n");
}

TEST(PointsFileTest, ReadsBackWhatItWrote) {
  PointsFile file;
  file.system = "EPSG:26914";
  file.fit = FitKind::kPolynomial;
  file.job = "point-marker:1000:-250";
  file.points = {{{{0.1, 1.0 / 3}, {633400.123456789, -3567500.5}}, true},
                 {{{11, 9}, {1e-300, 4e10}}, false}};
  const std::string text = PointsFileText(file);
  EXPECT_TRUE(text.starts_with(
      "#CRS: EPSG:26914\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual #fit:polynomial #job:point-marker:1000:-250\n"))
      << text;
  // QGIS's georeferencer passes over the line after "#CRS: " and refuses
  // the file for any later line of fewer than four fields.
  std::istringstream lines(text.substr(text.find('\n', text.find('\n') + 1) + 1));
  for (std::string line; std::getline(lines, line);) {
    EXPECT_GE(std::count(line.begin(), line.end(), ','), 3) << line;
  }
  const PointsFile back = ParsePointsFile(text);
  EXPECT_EQ(back.system, file.system);
  EXPECT_EQ(back.fit, file.fit);
  EXPECT_EQ(back.job, file.job);
  ASSERT_EQ(back.points.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.points[i].enabled, file.points[i].enabled);
    EXPECT_EQ(back.points[i].point.tablet.x, file.points[i].point.tablet.x);
    EXPECT_EQ(back.points[i].point.tablet.y, file.points[i].point.tablet.y);
    EXPECT_EQ(back.points[i].point.map.x, file.points[i].point.map.x);
    EXPECT_EQ(back.points[i].point.map.y, file.points[i].point.map.y);
  }
}

TEST(PointsFileTest, IsNamedAfterTheJob) { EXPECT_EQ(PointsFileName("maps/well.asc"), "maps/well.asc.points"); }

// Written beside the job, replacing the file there whole.
TEST(PointsFileTest, IsWrittenBesideTheJobWhole) {
  const TemporaryDirectory directory;
  PosixWholeFiles files;
  const std::string job = directory.File("well.asc");
  files.Write(job + ".points", "an older file\n");
  PointsFile file = ParsePointsFile(kQgisFile);
  WritePointsFile(files, job, file);
  EXPECT_EQ(files.Read(job + ".points"), PointsFileText(file));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 1) << "nothing else beside";
  file.system = "EPSG:32614\n#fit:polynomial";
  try {
    WritePointsFile(files, job, file);
    ADD_FAILURE() << "written";
  } catch (const FitError& error) {
    EXPECT_STREQ(error.what(), "the coordinate system of a points file is one line of text");
  }
  EXPECT_EQ(ParsePointsFile(files.Read(job + ".points")).system, ParsePointsFile(kQgisFile).system);
}

}  // namespace
}  // namespace carvelin
