// A GeoPackage that carvelin-convert wrote, opened in QGIS (Debian's
// python3-qgis, headless) as a user adds its layers: each layer drawn by
// its default style, the symbols as their drawings, the contours labelled.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "readers/attributes_file.h"
#include "testing/gis_test_support.h"
#include "testing/job_test_support.h"
#include "testing/png_pixels.h"
#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

// What QGIS drew of the map: an area of it, in tablet inches, at so many
// pixels to the inch.
struct Drawing {
  double left;
  double bottom;
  double right;
  double top;
  double pixels_per_inch;

  int width() const { return static_cast<int>(std::lround((right - left) * pixels_per_inch)); }
  int height() const { return static_cast<int>(std::lround((top - bottom) * pixels_per_inch)); }
  double X(double x) const { return (x - left) * pixels_per_inch; }
  double Y(double y) const { return (top - y) * pixels_per_inch; }
};

constexpr MapPoint kDryHole = {2, 2};
// The dry hole of 0.25 inches: a circle of radius r and four ticks from r
// to 2r along the axes.
constexpr double kDryHoleRadius = 0.125;

// A map of two wells with their names, a cross, two contours with their
// elevations (1250, an index contour by their interval of 50, and 1300)
// and a road, as the digitizer writes it.
void Sheet(FeatureWriter& writer) {
  // The writers take tablet counts, a thousand to the inch.
  const auto at = [](double x, double y) { return MapPoint{static_cast<float>(x * 1000), static_cast<float>(y * 1000)}; };
  job_test::Place(writer, "1", "4", at(kDryHole.x, kDryHole.y));
  job_test::Place(writer, "3", "3", at(3.2, 2.3));
  job_test::Place(writer, "7", "2", at(1, 1));
  const std::vector<MapPoint> index = {at(0.5, 1.5), at(1.5, 1.45), at(2.5, 1.55), at(4, 1.5)};
  writer.Contour(index);
  const std::vector<MapPoint> other = {at(0.5, 2.9), at(1.5, 2.95), at(2.5, 2.85), at(4, 2.9)};
  writer.Contour(other);
  writer.LineSegment(at(0.5, 0.5), at(4, 0.6));
}

// The sheet's attributes file: its wells' names and its contours'
// elevations, by feature number.
std::string SheetAttributes(const std::string& job) {
  const std::map<std::size_t, FeatureAttributes> set = {
      {1, {std::nullopt, "Smith 1"}}, {2, {std::nullopt, "Jones 2"}}, {4, {1250.0f, ""}}, {5, {1300.0f, ""}}};
  std::vector<AttributeRow> rows;
  std::size_t number = 0;
  job_test::SourceOf(job).Pass([&](const JobFeature& feature) {
    const std::optional<FeatureKey> key = KeyOf(feature);
    if (!key) return;
    if (const auto row = set.find(++number); row != set.end()) rows.push_back({number, *key, row->second});
  });
  return AttributesText(rows);
}

class QgisTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string job = job_test::WriteJob(Language::kAsciiGraphics, Sheet);
    std::ofstream(File("sheet.asc"), std::ios::binary) << job;
    std::ofstream(File("sheet.asc.attributes.csv"), std::ios::binary) << SheetAttributes(job);
    const ProgramRun run = RunProgram({ProgramPath("carvelin-convert"), File("sheet.asc"), "-o", File("sheet.gpkg")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "carvelin-convert: attributes from " + File("sheet.asc.attributes.csv") + ": 2 elevations, 2 names\n") << run.err;
  }

  std::string File(const std::string& name) const { return directory_.File(name); }

  // QGIS's account of the layers and the labels it placed, drawing the
  // area `drawing` into the PNG `png`.
  std::string Draw(const Drawing& drawing, const std::string& png) {
    const ProgramRun run = RunProgram(
        {"/usr/bin/python3", CARVELIN_SOURCE_DIR "/src/testing/qgis_map.py", File("sheet.gpkg"), png,
         gis_test::Coordinate(drawing.left) + "," + gis_test::Coordinate(drawing.bottom) + "," +
             gis_test::Coordinate(drawing.right) + "," + gis_test::Coordinate(drawing.top),
         std::to_string(drawing.width()), std::to_string(drawing.height()), "points", "lines"});
    EXPECT_EQ(run.status, 0) << run.err << "; these tests need QGIS: apt-get install python3-qgis qgis-providers";
    return run.out;
  }

  const TemporaryDirectory directory_;
};

// The account's lines that do not start with "label".
std::string LayerLines(const std::string& account) {
  std::istringstream lines(account);
  std::string layers;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("label ")) layers += line + "\n";
  }
  return layers;
}

TEST_F(QgisTest, EachLayerOpensWithItsDefaultStyle) {
  const std::string account = Draw({0, 0, 4.5, 3.5, 50}, File("map.png"));
  EXPECT_EQ(LayerLines(account),
            "layer points: RuleRenderer\n"
            "  rule Cross (+), .1 in: \"kind\" = 'Cross (+)' AND \"size\" = .1: marker SvgMarker 0.097 MapUnit "
            "embedded\n"
            "  rule Dry Hole, .25 in: \"kind\" = 'Dry Hole' AND \"size\" = .25: marker SvgMarker 0.522622 MapUnit "
            "embedded\n"
            "  rule Oil Producer, .15 in: \"kind\" = 'Oil Producer' AND \"size\" = .15: marker SvgMarker 0.142906 "
            "MapUnit embedded\n"
            "  labels name, placement 1, offset 0.0485 MapUnit: \"kind\" = 'Cross (+)' AND \"size\" = .1\n"
            "  labels name, placement 1, offset 0.261311 MapUnit: \"kind\" = 'Dry Hole' AND \"size\" = .25\n"
            "  labels name, placement 1, offset 0.0714531 MapUnit: \"kind\" = 'Oil Producer' AND \"size\" = .15\n"
            "layer lines: RuleRenderer\n"
            "  rule contour: \"feature\" = 'contour': no symbol\n"
            "    rule index contour, every 250: \"elevation\" IS NOT NULL AND abs(\"elevation\" - "
            "round(\"elevation\" / 250) * 250) < 250 / 1000: line SimpleLine 0.021 Inch #a0522d\n"
            "    rule contour: ELSE: line SimpleLine 0.007 Inch #a0522d\n"
            "  rule line: \"feature\" = 'line': line SimpleLine 0.007 Inch #1f5fa8\n"
            "  rule pen path: \"feature\" = 'pen path': line SimpleLine 0.007 Inch #2e7d32\n"
            "  labels elevation, placement 3, offset 0 MapUnit: \"feature\" = 'contour'\n");
}

// Where the dry hole's ticks are, QGIS drew ink; between them, and inside
// its open circle, none: the symbol's drawing, at its size on the map.
TEST_F(QgisTest, AWellSymbolIsDrawnAsItsSymbol) {
  const Drawing drawing{1.6, 1.6, 2.4, 2.4, 500};
  const std::string png = File("dry-hole.png");
  Draw(drawing, png);
  const Pixels pixels(png);
  ASSERT_EQ(pixels.width(), drawing.width());
  struct Probe {
    double along_x;  // radii from the symbol's point
    double along_y;
    bool ink;
    const char* what;
  };
  const double diagonal = 1.5 / std::sqrt(2.0);
  const Probe probes[] = {
      {1.5, 0, true, "right tick"},          {-1.5, 0, true, "left tick"},
      {0, 1.5, true, "upper tick"},          {0, -1.5, true, "lower tick"},
      {1, 0, true, "circle"},                {0, -1, true, "circle"},
      {diagonal, diagonal, false, "between the ticks"},
      {-diagonal, -diagonal, false, "between the ticks"},
      {0, 0, false, "inside the circle"},    {0, -2.6, false, "beyond the lower tick"},
  };
  for (const Probe& probe : probes) {
    const double x = drawing.X(kDryHole.x + probe.along_x * kDryHoleRadius);
    const double y = drawing.Y(kDryHole.y + probe.along_y * kDryHoleRadius);
    const int darkest = pixels.DarkestAround(x, y, 3);
    if (probe.ink) {
      EXPECT_LT(darkest, 128) << probe.what << " at " << probe.along_x << "," << probe.along_y;
    } else {
      EXPECT_EQ(darkest, 255) << probe.what << " at " << probe.along_x << "," << probe.along_y;
    }
  }
  // In the well symbols' red.
  const std::array<int, 3> tick = pixels.Colour(static_cast<int>(drawing.X(kDryHole.x)),
                                                static_cast<int>(drawing.Y(kDryHole.y + 1.5 * kDryHoleRadius)));
  EXPECT_GT(tick[0], tick[1] + 60) << tick[0] << "," << tick[1] << "," << tick[2];
}

// How many pixels of the labels' ink there are where QGIS says it placed
// the label `text`: in the boxes of each of its characters, for a label
// curved along its line.
int LabelPixels(const Pixels& pixels, const Drawing& drawing, const std::string& account, const std::string& text) {
  std::istringstream lines(account);
  int ink = 0;
  const std::string start = "label " + text + " at ";
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(start)) continue;
    std::istringstream box(line.substr(start.size()));
    double left = 0, bottom = 0, right = 0, top = 0;
    box >> left >> bottom >> right >> top;
    for (int y = static_cast<int>(drawing.Y(top)); y <= static_cast<int>(drawing.Y(bottom)); ++y) {
      for (int x = static_cast<int>(drawing.X(left)); x <= static_cast<int>(drawing.X(right)); ++x) {
        const std::array<int, 3> colour = pixels.Colour(x, y);
        const bool grey = std::abs(colour[0] - colour[1]) < 16 && std::abs(colour[1] - colour[2]) < 16;
        if (grey && colour[0] < 160) ++ink;
      }
    }
  }
  return ink;
}

// How many pixels of a column of the drawing, within `reach` inches of the
// height `y`, are in the contours' brown.
int ContourPixels(const Pixels& pixels, const Drawing& drawing, double x, double y, double reach) {
  int brown = 0;
  for (int row = static_cast<int>(drawing.Y(y + reach)); row <= static_cast<int>(drawing.Y(y - reach)); ++row) {
    const std::array<int, 3> colour = pixels.Colour(static_cast<int>(drawing.X(x)), row);
    if (colour[0] > colour[2] + 40 && colour[1] < 220) ++brown;
  }
  return brown;
}

TEST_F(QgisTest, ContoursAreLabelledWithTheirElevationAndTheIndexContourIsHeavier) {
  const Drawing drawing{0.3, 0.3, 4.3, 3.3, 200};
  const std::string png = File("map.png");
  const std::string account = Draw(drawing, png);
  // Every label placed: the elevations along their contours, the names
  // beside their wells.
  for (const char* text : {"label 1250 at ", "label 1300 at ", "label Jones 2 at ", "label Smith 1 at "}) {
    EXPECT_NE(account.find(text), std::string::npos) << text << "\n" << account;
  }
  const Pixels pixels(png);
  EXPECT_GT(LabelPixels(pixels, drawing, account, "1250"), 20);
  EXPECT_GT(LabelPixels(pixels, drawing, account, "1300"), 20);
  // Far from any label: the index contour three times the other's width.
  const int index = ContourPixels(pixels, drawing, 0.6, 1.5, 0.1);
  const int other = ContourPixels(pixels, drawing, 0.6, 2.9, 0.1);
  EXPECT_GE(index, 2 * other) << index << " against " << other;
  EXPECT_GT(other, 0);
  // The README's picture of the map in QGIS (doc/qgis-styled-map.png) is
  // this drawing, left in the build tree.
  std::filesystem::copy_file(png, CARVELIN_BINARY_DIR "/qgis-styled-map.png",
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace carvelin
