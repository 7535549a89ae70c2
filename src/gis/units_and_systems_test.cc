// What a GIS or CAD program reads of the units and the system of each
// output, read back by ogrinfo and ezdxf: a placed drawing in the units of
// its system, an unplaced one Cartesian, GeoJSON in the system it names,
// KML placemarks by their names, and features reprojected with --to-crs.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gis/gis_convert_command.h"
#include "companion/gis_features.h"
#include "testing/gis_test_support.h"
#include "platform/posix_whole_files.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

// What `arguments` print, failing the test unless they succeed.
std::string Output(const std::vector<std::string>& arguments) {
  const ProgramRun run = RunProgram(arguments);
  EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
  return run.out;
}

// The README's sheet: corner ticks at 1 and 11 inches across, 1 and 9 up,
// known in UTM zone 14.
const std::vector<std::string> kControlPoints = {"--gcp", "1,1,633400,3567500",   "--gcp", "11,1,639496,3567500",
                                                 "--gcp", "11,9,639496,3572378", "--gcp", "1,9,633400,3572376.8"};

std::vector<std::string> With(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const std::vector<std::string> kInUtm = With(kControlPoints, {"--crs", "EPSG:32614"});

class UnitsAndSystemsTest : public testing::Test {
 protected:
  // carvelin-convert on the sample map into `output` in the test's
  // directory; the output's path.
  std::string Convert(const std::string& output, const std::vector<std::string>& options) {
    const std::string input = directory_.File("job.asc");
    files_.Write(input, job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
    std::ostringstream out, err;
    EXPECT_EQ(RunGisConvert(With({input, "-o", directory_.File(output)}, options), files_, out, err), 0) << err.str();
    return directory_.File(output);
  }

  std::string Read(const std::string& path) {
    std::string text;
    files_.ReadPieces(path, [&text](std::string_view piece) { text += piece; });
    return text;
  }

  TemporaryDirectory directory_;
  PosixWholeFiles files_;
};

// $INSUNITS: 0 unitless, 1 inches, 6 metres, 21 US survey feet; $MEASUREMENT:
// 0 imperial, 1 metric.
TEST_F(UnitsAndSystemsTest, ADrawingIsInTheUnitsOfItsSystem) {
  struct Case {
    std::vector<std::string> options;
    std::string units;
  };
  const std::vector<Case> cases = {
      {{}, "1 0"},
      {kControlPoints, "0 0"},
      {kInUtm, "6 1"},
      {With(kInUtm, {"--to-crs", "EPSG:2277"}), "21 0"},
      {With(kInUtm, {"--to-crs", "EPSG:4326"}), "0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const std::string drawing = Convert("map.dxf", c.options);
    EXPECT_EQ(Output({"/usr/bin/python3", "-c",
                      "import ezdxf, sys\n"
                      "header = ezdxf.readfile(sys.argv[1]).header\n"
                      "print(header['$INSUNITS'], header['$MEASUREMENT'])",
                      drawing}),
              c.units + "\n");
  }
}

// GeoPackage keeps srs_id -1 for planar coordinates of no named system, 0
// for undefined longitude and latitude.
TEST_F(UnitsAndSystemsTest, AGeoPackageNamesACartesianSystemWhenItHasNoOther) {
  struct Case {
    std::vector<std::string> options;
    std::string systems;
  };
  const std::vector<Case> cases = {
      {{}, "lines 100000 tablet inches\npoints 100000 tablet inches\n"},
      {kControlPoints, "lines -1 Undefined Cartesian SRS\npoints -1 Undefined Cartesian SRS\n"},
      {kInUtm, "lines 32614 WGS 84 / UTM zone 14N\npoints 32614 WGS 84 / UTM zone 14N\n"},
      {With(kInUtm, {"--to-crs", "EPSG:4326"}), "lines 4326 WGS 84 geodetic\npoints 4326 WGS 84 geodetic\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const std::string package = Convert("map.gpkg", c.options);
    std::istringstream report(Output({"ogrinfo", "-ro", "-q", package, "-sql",
                                      "SELECT g.table_name || ' ' || g.srs_id || ' ' || s.srs_name AS system FROM "
                                      "gpkg_geometry_columns g JOIN gpkg_spatial_ref_sys s ON s.srs_id = g.srs_id "
                                      "ORDER BY g.table_name"}));
    std::string systems, line;
    while (std::getline(report, line)) {
      if (line.starts_with("  system (String) = ")) systems += line.substr(20) + "\n";
    }
    EXPECT_EQ(systems, c.systems);
  }
  // The tablet's inches are a Cartesian system of their own.
  const std::string summary = Output({"ogrinfo", "-ro", "-so", Convert("map.gpkg", {}), "lines"});
  EXPECT_NE(summary.find("ENGCRS[\"tablet inches\""), std::string::npos) << summary;
  EXPECT_NE(summary.find("CS[Cartesian,2]"), std::string::npos) << summary;
  EXPECT_NE(summary.find("LENGTHUNIT[\"Inch_International\",0.0254]"), std::string::npos) << summary;
}

// Every coordinate of every feature of a GeoPackage, in the order GDAL
// reads them.
std::vector<Position> PackageCoordinates(const std::string& package) {
  GDALAllRegister();
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(package.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  std::vector<Position> coordinates;
  if (!dataset) {
    ADD_FAILURE() << "GDAL cannot open " << package;
    return coordinates;
  }
  for (OGRLayer* layer : dataset->GetLayers()) {
    for (const auto& feature : *layer) {
      const OGRGeometry* geometry = feature->GetGeometryRef();
      if (const auto* point = dynamic_cast<const OGRPoint*>(geometry)) coordinates.push_back({point->getX(), point->getY()});
      if (const auto* line = dynamic_cast<const OGRLineString*>(geometry)) {
        for (int i = 0; i < line->getNumPoints(); ++i) coordinates.push_back({line->getX(i), line->getY(i)});
      }
    }
  }
  return coordinates;
}

// A map reprojected holds, to the last bit, what GDAL makes of each of its
// points on its own in the map's system.
TEST_F(UnitsAndSystemsTest, ReprojectedCoordinatesAreGdalsForEachPointOnItsOwn) {
  const std::vector<Position> in_utm = PackageCoordinates(Convert("utm.gpkg", kInUtm));
  ASSERT_FALSE(in_utm.empty());
  OGRSpatialReference utm;
  utm.importFromEPSG(32614);
  utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  // Feet, degrees on WGS 84 and on NAD 27 (which PROJ reaches by one of
  // several ways, as each point lies), web Mercator.
  for (const int epsg : {2277, 4326, 4267, 3857}) {
    SCOPED_TRACE(epsg);
    OGRSpatialReference target;
    target.importFromEPSG(epsg);
    target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> reprojection(OGRCreateCoordinateTransformation(&utm, &target));
    ASSERT_TRUE(reprojection);
    std::vector<Position> expected = in_utm;
    for (Position& point : expected) ASSERT_TRUE(reprojection->Transform(1, &point.x, &point.y));
    const std::vector<Position> written =
        PackageCoordinates(Convert("reprojected.gpkg", With(kInUtm, {"--to-crs", "EPSG:" + std::to_string(epsg)})));
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      EXPECT_EQ(written[i].x, expected[i].x) << "point " << i;
      EXPECT_EQ(written[i].y, expected[i].y) << "point " << i;
    }
  }
}

// GeoJSON names its system in a crs member, as GDAL writes one for any
// system but longitude and latitude; --to-crs EPSG:4326 gives those.
TEST_F(UnitsAndSystemsTest, GeoJsonIsInTheSystemItNames) {
  const std::string in_utm = Read(Convert("map.geojson", kInUtm));
  EXPECT_NE(in_utm.find("\"crs\": { \"type\": \"name\", \"properties\": { \"name\": "
                        "\"urn:ogc:def:crs:EPSG::32614\" } }"),
            std::string::npos)
      << in_utm.substr(0, 300);
  const std::string features =
      gis_test::GdalReading(Convert("map.geojson", With(kInUtm, {"--to-crs", "EPSG:4326"})));
  // The first road's first end: 3.048687, 2.948819 inches on the sheet.
  EXPECT_TRUE(features.starts_with("layer map, system EPSG:4326\nLINESTRING (-97.5706929 32.24679633, "))
      << features.substr(0, 300);
}

// The placemarks of a KML file show the kind of each feature, or of its
// symbol, as their names.
TEST_F(UnitsAndSystemsTest, KmlPlacemarksCarryTheirKindsAsNames) {
  std::istringstream kml(Read(Convert("map.kml", kInUtm)));
  std::string names, line;
  while (std::getline(kml, line)) {
    const std::size_t start = line.find("<name>");
    if (start != std::string::npos) names += line.substr(start + 6, line.find("</name>") - start - 6) + "\n";
  }
  EXPECT_EQ(names,
            "lines\nline\nline\ncontour\ncontour\ncontour\n"
            "points\nOil Producer\nOil Producer\nDry Hole\nDiamond\n");
}

}  // namespace
}  // namespace carvelin
