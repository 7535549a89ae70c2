// The page as the canvas receives it: the map's shapes where the file puts
// them, compared with hp2xx's reading of the same HPGL file, and the
// scale bar and north arrow.

#include "companion/page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "companion/picture.h"
#include "testing/recording_canvas.h"
#include "testing/plotter_test_cases.h"
#include "testing/test_directory.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

// The segments hp2xx draws for `hpgl`, in its own units with y upwards, as
// its gnuplot output gives them; none when it cannot be run.
std::optional<std::vector<PageSegment>> Hp2xxSegments(const std::string& hpgl) {
  const TemporaryDirectory directory;
  const std::filesystem::path dir = directory.path();
  std::ofstream(dir / "job.hpgl", std::ios::binary) << hpgl;
  if (!RunTestTool({"hp2xx", "-q", "-m", "gpt", "-f", (dir / "job.gpt").string(), (dir / "job.hpgl").string()},
                   "hp2xx")) {
    return std::nullopt;
  }
  std::ifstream gpt(dir / "job.gpt");
  std::vector<PageSegment> segments;
  bool pen_down = false;
  double x = 0;
  double y = 0;
  for (std::string line; std::getline(gpt, line);) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      pen_down = line == "#PD";
      continue;
    }
    double nx = 0;
    double ny = 0;
    std::istringstream(line) >> nx >> ny;
    if (pen_down) segments.push_back({x, y, nx, ny});
    x = nx;
    y = ny;
  }
  return segments;
}

struct Box {
  double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
  void Add(double x, double y) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
};

Box BoxOf(const std::vector<PageSegment>& segments) {
  Box box;
  for (const PageSegment& s : segments) {
    box.Add(s.x1, s.y1);
    box.Add(s.x2, s.y2);
  }
  return box;
}

// Whether the page's segments are hp2xx's, one for one in the same order,
// once hp2xx's units are scaled to inches and its y turned downwards.
void ExpectSameSegmentsUpToScale(const std::vector<PageSegment>& page,
                                 const std::vector<PageSegment>& hp2xx) {
  ASSERT_FALSE(page.empty());
  ASSERT_EQ(page.size(), hp2xx.size());
  const Box ours = BoxOf(page);
  const Box theirs = BoxOf(hp2xx);
  const double scale = (ours.max_x - ours.min_x) / (theirs.max_x - theirs.min_x);
  EXPECT_NEAR((ours.max_y - ours.min_y) / (theirs.max_y - theirs.min_y), scale, scale * 1e-4);
  auto page_x = [&](double x) { return ours.min_x + (x - theirs.min_x) * scale; };
  auto page_y = [&](double y) { return ours.min_y + (theirs.max_y - y) * scale; };
  // hp2xx prints six digits.
  const double tolerance = 1e-5 * std::max(ours.max_x - ours.min_x, ours.max_y - ours.min_y);
  for (std::size_t i = 0; i < page.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_NEAR(page[i].x1, page_x(hp2xx[i].x1), tolerance);
    EXPECT_NEAR(page[i].y1, page_y(hp2xx[i].y1), tolerance);
    EXPECT_NEAR(page[i].x2, page_x(hp2xx[i].x2), tolerance);
    EXPECT_NEAR(page[i].y2, page_y(hp2xx[i].y2), tolerance);
  }
}

RecordingCanvas MapOf(const std::string& file) {
  JobSource job = job_test::SourceOf(file);
  const Picture picture(job);
  RecordingCanvas canvas;
  DrawMap(canvas, picture, PageLayout(ExtentOf(picture)));
  return canvas;
}

std::vector<Shape> ShapesOf(const std::string& file) {
  JobSource job = job_test::SourceOf(file);
  std::vector<Shape> shapes;
  Picture(job).Draw([&](const Shape& shape) { shapes.push_back(shape); });
  return shapes;
}

TEST(PageTest, DrawsAnHpglFileAsHp2xxDoes) {
  const std::vector<job_test::Features> jobs = {
      job_test::SampleMap,
      [](FeatureWriter& w) {
        for (const plotter_test::SymbolCase& c : plotter_test::EverySymbolCase()) {
          job_test::Place(w, c.kind, c.size, {c.at.x * 3, c.at.y * 2});
        }
      },
  };
  for (const job_test::Features& features : jobs) {
    const std::string hpgl = job_test::WriteJob(Language::kHpgl, features);
    const std::optional<std::vector<PageSegment>> hp2xx = Hp2xxSegments(hpgl);
    if (!hp2xx) continue;
    ExpectSameSegmentsUpToScale(MapOf(hpgl).segments, *hp2xx);
  }
}

TEST(PageTest, PutsTheMapTrueToScaleWithinItsMargins) {
  const std::string file = job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    w.LineSegment({1000, 2000}, {5000, 3500});
  });
  JobSource job = job_test::SourceOf(file);
  const Picture picture(job);
  const PageLayout layout(ExtentOf(picture));
  EXPECT_DOUBLE_EQ(layout.width(), 4 + 2 * 0.5);
  EXPECT_DOUBLE_EQ(layout.height(), 1.5 + 2 * 0.5 + 0.9);
  RecordingCanvas canvas;
  DrawMap(canvas, picture, layout);
  ASSERT_EQ(canvas.segments.size(), 1u);
  const PageSegment& s = canvas.segments[0];
  // The map's y runs up the page.
  EXPECT_DOUBLE_EQ(s.x1, 0.5);
  EXPECT_DOUBLE_EQ(s.y1, 0.5 + 1.5);
  EXPECT_DOUBLE_EQ(s.x2, 0.5 + 4);
  EXPECT_DOUBLE_EQ(s.y2, 0.5);
}

TEST(PageTest, ScaleBarIsARoundLengthUpToAThirdOfTheMap) {
  const std::vector<std::pair<float, float>> cases = {
      {0, 1}, {0.5f, 1}, {3, 1}, {5.9f, 1}, {6, 2}, {14.9f, 2}, {15, 5}, {29.9f, 5}, {30, 10}, {300, 100}};
  for (const auto& [map_width, length] : cases) {
    EXPECT_FLOAT_EQ(PageLayout(Extent{{0, 0}, {map_width, 1}}).ScaleBarLength(), length) << map_width;
  }
}

TEST(PageTest, LabelsTheScaleBarAndTheNorthArrow) {
  JobSource job = job_test::SourceOf(job_test::WriteJob(Language::kDmpl, job_test::SampleMap));
  const Picture picture(job);
  RecordingCanvas canvas;
  DrawPage(canvas, picture, PageLayout(ExtentOf(picture)));
  EXPECT_EQ(canvas.texts, (std::vector<std::string>{"0", "2 in", "N"}));
}

// An ASCII symbol is drawn through its block: the dry hole's circle and
// four ticks, the water injection's arc and triangle, around the symbol.
TEST(PageTest, DrawsWellSymbolsThroughTheirBlocksAndMarkersAtTheirSize) {
  const std::vector<Shape> shapes = ShapesOf(job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    job_test::Place(w, "6", "2", {1000, 1000});
    job_test::Place(w, "10", "4", {2000, 1000});
    job_test::Place(w, "9", "1", {3000, 1000});
    job_test::Place(w, "3", "3", {4000, 1000});
  }));
  ASSERT_EQ(shapes.size(), 4u + 1 + 1 + 1);
  const Shape& arc = shapes[0];
  EXPECT_EQ(arc.kind, Shape::Kind::kArc);
  EXPECT_FLOAT_EQ(arc.points[0].x, 1.0f);
  EXPECT_FLOAT_EQ(arc.points[0].y, 1.0f - 0.00201607f);
  EXPECT_FLOAT_EQ(arc.radius, 0.0501558f);
  const Shape& triangle_side = shapes[1];
  EXPECT_FLOAT_EQ(triangle_side.points[0].x, 1.108231f);
  const Shape& box = shapes[4];
  EXPECT_TRUE(box.closed);
  EXPECT_FLOAT_EQ(box.points[0].x, 2 - 0.11f);
  EXPECT_FLOAT_EQ(box.points[2].y, 1 + 0.11f);
  const Shape& circle = shapes[5];
  EXPECT_EQ(circle.kind, Shape::Kind::kArc);
  EXPECT_FLOAT_EQ(circle.radius, 0.021f);
  const Shape& disc = shapes[6];
  EXPECT_TRUE(disc.filled);
  EXPECT_EQ(disc.points.size(), 24u);
}

bool SamePlaces(const std::vector<MapPoint>& a, const std::vector<MapPoint>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::fabs(a[i].x - b[i].x) > 1e-5 || std::fabs(a[i].y - b[i].y) > 1e-5) return false;
  }
  return true;
}

// The same job in the three languages: its lines and contours stand in
// the same places in all three pictures.
TEST(PageTest, TheSampleMapInEveryLanguageHasItsLinesAndContoursInTheSamePlaces) {
  const Job ascii = ReadJob(job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap));
  std::vector<std::vector<MapPoint>> drawn;
  for (const AsciiRecord& record : std::get<AsciiJob>(ascii).records) {
    if (const auto* line = std::get_if<LineRecord>(&record)) drawn.push_back({line->first, line->second});
    if (const auto* poly = std::get_if<PolyRecord>(&record)) drawn.push_back(poly->points);
  }
  ASSERT_EQ(drawn.size(), 5u);
  for (const Language language : {Language::kHpgl, Language::kDmpl}) {
    const std::vector<Shape> plotter = ShapesOf(job_test::WriteJob(language, job_test::SampleMap));
    for (const std::vector<MapPoint>& points : drawn) {
      EXPECT_TRUE(std::any_of(plotter.begin(), plotter.end(),
                              [&](const Shape& shape) { return SamePlaces(shape.points, points); }))
          << job_test::Text(points);
    }
  }
}

}  // namespace
}  // namespace carvelin
