#include "gis/gis_target.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gis/gis_convert_command.h"
#include "gis/gis_test_support.h"
#include "platform/posix_whole_files.h"
#include "readers/job_reader.h"
#include "readers/job_test_support.h"

namespace carvelin {
namespace {

using gis_test::DxfEntities;
using gis_test::OgrFeatures;

class GisExportTest : public testing::Test {
 protected:
  // carvelin-convert on the sample map written in `language`; the files it
  // leaves are in the scratch directory.
  std::string Convert(Language language, const std::string& output,
                      std::vector<std::string> options = {}) {
    const std::string input = scratch_ / "job";
    files_.Write(input, job_test::WriteJob(language, job_test::SampleMap));
    std::vector<std::string> arguments = {input, "-o", scratch_ / output};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::ostringstream out, err;
    EXPECT_EQ(RunGisConvert(arguments, files_, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    return out.str();
  }

  gis_test::ScratchDirectory scratch_;
  PosixWholeFiles files_;
};

// The sample map's features in file order: its two roads, its contours of
// 11, 6 and 3 points, and its symbols with their kinds and sizes.
const std::string kLines =
    "LINESTRING 2 feature=line\n"
    "LINESTRING 2 feature=line\n"
    "LINESTRING 11 feature=contour\n"
    "LINESTRING 6 feature=contour\n"
    "LINESTRING 3 feature=contour\n";
const std::string kPoints =
    "POINT 1 feature=well symbol kind=Oil Producer size=.1\n"
    "POINT 1 feature=well symbol kind=Oil Producer size=.1\n"
    "POINT 1 feature=well symbol kind=Dry Hole size=.15\n"
    "POINT 1 feature=point marker kind=Diamond size=.1\n";
const std::string kInFileOrder =
    "LINESTRING 2 feature=line\n"
    "LINESTRING 2 feature=line\n" + kPoints +
    "LINESTRING 11 feature=contour\n"
    "LINESTRING 6 feature=contour\n"
    "LINESTRING 3 feature=contour\n";

std::string InLayer(const std::string& layer, const std::string& features) {
  std::istringstream lines(features);
  std::string text, line;
  while (std::getline(lines, line)) text += layer + ": " + line + "\n";
  return text;
}

TEST_F(GisExportTest, EveryFormatHoldsEveryFeatureOfAnAsciiGraphicsJob) {
  struct Case {
    std::string output;
    std::vector<std::string> files;
    std::string features;
  };
  const std::vector<Case> cases = {
      {"map.gpkg", {"map.gpkg"}, InLayer("lines", kLines) + InLayer("points", kPoints)},
      {"map.kml", {"map.kml"}, InLayer("lines", kLines) + InLayer("points", kPoints)},
      {"map.shp", {"map.shp", "map_points.shp"}, InLayer("map", kLines) + InLayer("map_points", kPoints)},
      {"map.geojson", {"map.geojson"}, InLayer("map", kInFileOrder)},
      {"map.dxf", {"map.dxf"},
       "entities: LINESTRING 2 Layer=line\n"
       "entities: LINESTRING 2 Layer=line\n"
       "entities: POINT 1 Layer=well symbol\n"
       "entities: POINT 1 Layer=well symbol\n"
       "entities: POINT 1 Layer=well symbol\n"
       "entities: POINT 1 Layer=point marker\n"
       "entities: LINESTRING 11 Layer=contour\n"
       "entities: LINESTRING 6 Layer=contour\n"
       "entities: LINESTRING 3 Layer=contour\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(Convert(Language::kAsciiGraphics, c.output), "");
    std::string read;
    for (const std::string& file : c.files) read += OgrFeatures(scratch_ / file);
    EXPECT_EQ(read, c.features);
  }
}

TEST_F(GisExportTest, ACadProgramFindsALayerForEachKindOfFeature) {
  Convert(Language::kAsciiGraphics, "map.dxf");
  EXPECT_EQ(DxfEntities(scratch_ / "map.dxf"),
            "LWPOLYLINE, line, 2\n"
            "LWPOLYLINE, line, 2\n"
            "POINT, well symbol, 1\n"
            "POINT, well symbol, 1\n"
            "POINT, well symbol, 1\n"
            "POINT, point marker, 1\n"
            "LWPOLYLINE, contour, 11\n"
            "LWPOLYLINE, contour, 6\n"
            "LWPOLYLINE, contour, 3\n");
}

// A plotter file holds pen moves only: each pen-down path is a line string.
TEST_F(GisExportTest, PlotterFilesBecomeTheirPenPathsInEveryFormat) {
  for (const Language language : {Language::kHpgl, Language::kDmpl}) {
    SCOPED_TRACE(language == Language::kHpgl ? "HPGL" : "DMPL");
    const PlotterJob job = std::get<PlotterJob>(ReadJob(job_test::WriteJob(language, job_test::SampleMap)));
    std::string paths, entities;
    for (const PenPath& path : job.paths) {
      paths += "LINESTRING " + std::to_string(path.size()) + " feature=pen path\n";
      entities += "LWPOLYLINE, pen path, " + std::to_string(path.size()) + "\n";
    }
    for (const std::string output : {"map.gpkg", "map.kml"}) {
      Convert(language, output);
      EXPECT_EQ(OgrFeatures(scratch_ / output), InLayer("lines", paths)) << output;
    }
    Convert(language, "map.shp");
    EXPECT_EQ(OgrFeatures(scratch_ / "map.shp") + OgrFeatures(scratch_ / "map_points.shp"), InLayer("map", paths));
    Convert(language, "map.geojson");
    EXPECT_EQ(OgrFeatures(scratch_ / "map.geojson"), InLayer("map", paths));
    Convert(language, "map.dxf");
    EXPECT_EQ(DxfEntities(scratch_ / "map.dxf"), entities);
  }
}

// The two roads meet end to end, and become one line string.
TEST_F(GisExportTest, CleaningSaysWhatWentInAndCameOut) {
  EXPECT_EQ(Convert(Language::kAsciiGraphics, "map.gpkg", {"--simplify", ".05", "--merge", ".01"}),
            "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n"
            "simplify: 3 features, 20 vertices in; 3 features, 15 vertices out\n");
  // The merged road, after the points that were written as they came.
  const std::string features = OgrFeatures(scratch_ / "map.gpkg");
  EXPECT_NE(features.find("lines: LINESTRING 3 feature=line\n"), std::string::npos) << features;
}

}  // namespace
}  // namespace carvelin
