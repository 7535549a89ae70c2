// A surface from the contours, end to end, as a mapper makes one: a known
// surface contoured by GDAL, its contours digitized as a job, their
// elevations given on carvelin-view's HTTP interface by a profile across
// them, the job exported in 3D to a GeoPackage and gridded back by GDAL,
// and the grid compared with the surface.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "testing/gis_test_support.h"
#include "testing/job_test_support.h"
#include "testing/pty_session.h"
#include "testing/test_tool.h"
#include "testing/view_session.h"

namespace carvelin {
namespace {

using gis_test::ToolOutput;
using gis_test::With;

// The surface: a slope rising 0.1 a metre to the east with a wave of 8 m
// across it to the north, on a map of 1000 by 800 m whose south west
// corner is at 500000, 4000000; a grid of 10 m cells.
constexpr double kWest = 500000;
constexpr double kSouth = 4000000;
constexpr double kCell = 10;
constexpr int kColumns = 100;
constexpr int kRows = 80;

double Height(double east, double north) {
  return 100 + 0.1 * (east - kWest) + 8 * std::sin(std::numbers::pi * (north - kSouth) / 400);
}

// Contours every 10 m from 110 to 190: each runs from the map's south edge
// to its north edge, and a profile west to east crosses each once, from
// the lowest up.
constexpr double kInterval = 10;
constexpr double kLowest = 110;
constexpr double kHighest = 190;

// The map on the tablet: 100 m to the inch, its south west corner an inch
// in from the tablet's; in the tablet's counts, as the digitizer writes a
// contour's points.
constexpr double kMetresPerInch = 100;
MapPoint OnTheTablet(double east, double north) {
  return {static_cast<float>((1 + (east - kWest) / kMetresPerInch) * kCountsPerInch),
          static_cast<float>((1 + (north - kSouth) / kMetresPerInch) * kCountsPerInch)};
}

// The three control points that place the tablet's inches back on the map.
const std::vector<std::string> kPlacing = {"--gcp", "1,1,500000,4000000", "--gcp", "11,1,501000,4000000",
                                           "--gcp", "11,9,501000,4000800"};

// The surface as an ASCII grid, each cell's value at its centre.
std::string SurfaceGrid() {
  std::string grid = "ncols " + std::to_string(kColumns) + "\nnrows " + std::to_string(kRows) +
                     "\nxllcorner 500000\nyllcorner 4000000\ncellsize 10\n";
  for (int row = 0; row < kRows; ++row) {
    const double north = kSouth + (kRows - row - 0.5) * kCell;
    for (int column = 0; column < kColumns; ++column) {
      grid += (column > 0 ? " " : "") + std::to_string(Height(kWest + (column + 0.5) * kCell, north));
    }
    grid += "\n";
  }
  return grid;
}

// The lines of a vector file, each on the tablet.
std::vector<std::vector<MapPoint>> LinesOnTheTablet(const std::string& file) {
  GDALAllRegister();
  const std::unique_ptr<GDALDataset> dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
  if (!dataset) return {};
  std::vector<std::vector<MapPoint>> lines;
  for (const auto& feature : *dataset->GetLayer(0)) {
    const OGRLineString* line = feature->GetGeometryRef()->toLineString();
    std::vector<MapPoint>& points = lines.emplace_back();
    for (const OGRPoint& point : *line) points.push_back(OnTheTablet(point.getX(), point.getY()));
  }
  return lines;
}

// How far a grid made from the contours stands from the surface: the
// largest difference at a cell the contours enclose, whose true height
// lies between the lowest and the highest contour, and how many such cells
// there are.
struct GridError {
  double largest = 0;
  int cells = 0;
};

GridError ErrorOf(const std::string& file) {
  const std::unique_ptr<GDALDataset> grid(GDALDataset::Open(file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!grid) return {};
  double transform[6];
  grid->GetGeoTransform(transform);
  GDALRasterBand* band = grid->GetRasterBand(1);
  const int columns = grid->GetRasterXSize();
  const int rows = grid->GetRasterYSize();
  std::vector<double> values(static_cast<std::size_t>(columns) * rows);
  if (band->RasterIO(GF_Read, 0, 0, columns, rows, values.data(), columns, rows, GDT_Float64, 0, 0) != CE_None) return {};
  const double nothing = band->GetNoDataValue();
  GridError error;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const double value = values[static_cast<std::size_t>(row) * columns + column];
      const double east = transform[0] + (column + 0.5) * transform[1];
      const double north = transform[3] + (row + 0.5) * transform[5];
      const double height = Height(east, north);
      if (value == nothing || height < kLowest || height > kHighest) continue;
      error.largest = std::max(error.largest, std::fabs(value - height));
      ++error.cells;
    }
  }
  return error;
}

TEST(SurfaceTest, TheContoursGivenTheirElevationsByAProfileGridBackToTheSurface) {
  TemporaryDirectory work;
  WriteWholeFile(work.File("surface.asc"), SurfaceGrid());
  ToolOutput({"gdal_contour", "-q", "-fl", "110", "120", "130", "140", "150", "160", "170", "180", "190", "-f",
              "GeoJSON", work.File("surface.asc"), work.File("contours.geojson")});
  const std::vector<std::vector<MapPoint>> contours = LinesOnTheTablet(work.File("contours.geojson"));
  ASSERT_EQ(contours.size(), 9u);
  // Digitized in another order than up the slope: the odd ones, then the
  // even ones.
  std::vector<std::size_t> order;
  for (std::size_t first : {0, 1}) {
    for (std::size_t contour = first; contour < contours.size(); contour += 2) order.push_back(contour);
  }
  WriteWholeFile(work.File("Carvelin.asc"), job_test::WriteJob(Language::kAsciiGraphics, [&](FeatureWriter& writer) {
                   for (const std::size_t contour : order) writer.Contour(contours[contour]);
                 }));

  // The profile west to east across the middle of the map: asked first
  // which contours it crosses, then given the steps.
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  httplib::Client script("127.0.0.1", view.port());
  script.set_bearer_token_auth(view.token());
  const std::string line = R"("from":[1.05,5],"to":[10.95,5])";
  std::string crossed = "{\"version\":1,\"contours\":[";
  std::string given = "{\"version\":2,\"contours\":[";
  for (std::size_t k = 0; k < contours.size(); ++k) {
    // Up the slope: the contours of the job's features 1, 6, 2, 7, ...
    const std::size_t feature = std::find(order.begin(), order.end(), k) - order.begin() + 1;
    const std::string comma = k > 0 ? "," : "";
    crossed += comma + "{\"feature\":" + std::to_string(feature) + ",\"crossings\":1}";
    given += comma + "{\"feature\":" + std::to_string(feature) + ",\"elevation\":" +
             std::to_string(static_cast<int>(kLowest + kInterval * static_cast<double>(k))) + ",\"crossings\":1}";
  }
  const httplib::Result asked = script.Post("/profile", "{\"version\":1," + line + "}", "application/json");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->body, crossed + "]}\n");
  const httplib::Result set =
      script.Post("/profile", "{\"version\":1," + line + ",\"start\":110,\"interval\":10}", "application/json");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->body, given + "]}\n");
  EXPECT_EQ(view.Stop(), 0);

  const ProgramRun converted = RunProgram(With({ProgramPath("carvelin-convert"), work.File("Carvelin.asc"), "--3d",
                                                "-o", work.File("surface.gpkg")},
                                               kPlacing));
  ASSERT_EQ(converted.status, 0) << converted.err;
  // A triangulation of the contours' vertices, as a GIS makes a surface
  // of contours; no value outside them.
  ToolOutput({"gdal_grid", "-q", "-a", "linear:radius=0:nodata=-9999", "-txe", "500000", "501000", "-tye",
              "4000000", "4000800", "-outsize", std::to_string(kColumns), std::to_string(kRows), "-ot", "Float64",
              "-l", "lines", work.File("surface.gpkg"), work.File("grid.tif")});
  // Between two neighbouring contours the surface is known only to lie
  // between their levels, and so does the triangulation: the interval
  // bounds the error. This surface is all but a plane between two
  // neighbours, which the triangles that join them follow to a few tenths
  // of a metre (0.25 m at most, by the map's edges), so the grid keeps to
  // a tenth of the interval; a contour given its neighbour's level puts
  // its band a whole interval off, and every contour one step off puts
  // the grid 10 m off.
  const GridError error = ErrorOf(work.File("grid.tif"));
  EXPECT_LT(error.largest, kInterval / 10);
  // The band from the lowest contour to the highest covers 80% of the map.
  EXPECT_GT(error.cells, kColumns * kRows * 3 / 4);
}

}  // namespace
}  // namespace carvelin
