#include "companion/cairo_picture.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <csignal>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/png_pixels.h"
#include "testing/test_tool.h"
#include "geometry/alignment.h"
#include "testing/plotter_test_cases.h"
#include "testing/job_test_support.h"
#include "testing/signal_masks.h"

namespace carvelin {
namespace {

std::string Rendered(const std::string& file, PictureFormat format, const PageDrawing& drawing = {}) {
  JobSource job = job_test::SourceOf(file);
  std::string bytes;
  RenderPage(Picture(job), format, [&](std::string_view piece) { bytes += piece; }, drawing);
  return bytes;
}

// A place of the map, in inches, that a picture must draw on (a line, a
// marker's arm) or must leave blank (between a cross's arms).
struct Probe {
  MapPoint at;
  bool ink;
  std::string what;
};

using Probes = std::vector<Probe>;

void Add(Probes& probes, MapPoint centre, bool ink, const std::string& what,
         const std::vector<std::pair<double, double>>& offsets, double size) {
  for (const auto& [dx, dy] : offsets) {
    probes.push_back({{static_cast<float>(centre.x + dx * size), static_cast<float>(centre.y + dy * size)}, ink,
                      what});
  }
}

// A quarter, half and three quarters of the way along.
void Segment(Probes& probes, MapPoint from, MapPoint to, const std::string& what) {
  for (const float along : {.25f, .5f, .75f}) {
    probes.push_back({{from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along}, true, what});
  }
}

// Markers of half width `h` about `c`. The cross (+) draws on its axes and
// not between them, the cross (X) the other way round; the box has ink at
// its corners, where the diamond and the circle have none, and none where
// the diamond's sides pass.
void Plus(Probes& p, MapPoint c, double h) {
  Add(p, c, true, "cross (+) arm", {{.6, 0}, {-.6, 0}, {0, .6}, {0, -.6}}, h);
  Add(p, c, false, "between the cross (+) arms", {{.5, .5}, {-.5, .5}, {.5, -.5}, {-.5, -.5}}, h);
}

void Cross(Probes& p, MapPoint c, double h) {
  Add(p, c, true, "cross (X) arm", {{.5, .5}, {-.5, .5}, {.5, -.5}, {-.5, -.5}}, h);
  Add(p, c, false, "between the cross (X) arms", {{.6, 0}, {-.6, 0}, {0, .6}, {0, -.6}}, h);
}

void Box(Probes& p, MapPoint c, double h) {
  Add(p, c, true, "square box side", {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {1, -.5}, {-.5, 1}}, h);
  Add(p, c, false, "inside the square box", {{0, 0}, {.5, .5}, {-.5, -.5}}, h);
}

void Diamond(Probes& p, MapPoint c, double h) {
  Add(p, c, true, "diamond side", {{.5, .5}, {-.5, .5}, {.5, -.5}, {-.5, -.5}, {1, 0}, {0, -1}}, h);
  Add(p, c, false, "around the diamond", {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}, h);
}

void Circle(Probes& p, MapPoint c, double h) {
  Add(p, c, true, "circle", {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {.707, .707}, {-.707, -.707}}, h);
  Add(p, c, false, "around the circle", {{0, 0}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}, h);
}

// The dry hole's circle of radius `r` and its four ticks out to 2r.
void DryHole(Probes& p, MapPoint c, double r) {
  Add(p, c, true, "dry hole circle", {{.707, .707}, {-.707, .707}, {.707, -.707}, {-.707, -.707}}, r);
  Add(p, c, true, "dry hole tick", {{1.5, 0}, {-1.5, 0}, {0, 1.5}, {0, -1.5}}, r);
  Add(p, c, false, "around the dry hole", {{0, 0}, {1.1, 1.1}, {-1.1, 1.1}, {1.1, -1.1}, {-1.1, -1.1}}, r);
}

// The oil producer's solid disc.
void OilProducer(Probes& p, MapPoint c, double r) {
  Add(p, c, true, "oil producer disc", {{0, 0}, {.5, .5}, {-.5, -.5}}, r);
  Add(p, c, false, "around the oil producer", {{1.3, 1.3}, {-1.3, -1.3}}, r);
}

// A small job with one of each feature, and the places its picture must
// and must not draw on. A line and a contour frame the map from (1, 1) to
// (6, 4) inches; the symbols, all of the largest size, stand inside it.
struct PictureJob {
  std::string file;
  Probes probes;
};

// `marker` is the markers' half width and `dry_hole` the dry hole's
// radius in the job's language.
PictureJob OneOfEach(Language language, double marker, double dry_hole) {
  const bool ascii = language == Language::kAsciiGraphics;
  PictureJob job;
  job.file = job_test::WriteJob(language, [ascii](FeatureWriter& w) {
    w.LineSegment({1000, 4000}, {1000, 1000});
    w.Contour(std::vector<MapPoint>{{1000, 1000}, {6000, 1000}, {6000, 4000}});
    job_test::Place(w, "7", "4", {2000, 2500});
    job_test::Place(w, "8", "4", {3000, 2500});
    job_test::Place(w, "10", "4", {4000, 2500});
    job_test::Place(w, "11", "4", {5000, 2500});
    job_test::Place(w, "9", "4", {2000, 1750});
    job_test::Place(w, "1", "4", {3500, 1750});
    if (ascii) job_test::Place(w, "3", "4", {5000, 1750});
  });
  Probes& p = job.probes;
  Segment(p, {1, 4}, {1, 1}, "line");
  Segment(p, {1, 1}, {6, 1}, "contour");
  Segment(p, {6, 1}, {6, 4}, "contour");
  Plus(p, {2, 2.5}, marker);
  Cross(p, {3, 2.5}, marker);
  Box(p, {4, 2.5}, marker);
  Diamond(p, {5, 2.5}, marker);
  Circle(p, {2, 1.75}, marker);
  DryHole(p, {3.5, 1.75}, dry_hole);
  if (ascii) OilProducer(p, {5, 1.75}, .125);
  // Nothing stands between the rows of symbols and the top of the frame.
  for (float x = 1.2f; x < 5.9f; x += .1f) {
    for (float y = 2.8f; y < 3.9f; y += .1f) p.push_back({{x, y}, false, "the empty top of the map"});
  }
  return job;
}

// Where a picture puts a map point, in pixels from its top left corner.
using PixelOf = std::function<std::pair<double, double>(MapPoint)>;

// carvelin-plot's page: the map true to scale at 96 pixels to the inch,
// half an inch in from the left and the top, its y upwards.
std::pair<double, double> OnThePage(MapPoint inches) {
  return {(.5 + inches.x - 1) * 96, (.5 + 4 - inches.y) * 96};
}

// hp2xx's picture in true size: 1016 plotter units to the inch (which
// draws the map a little smaller), its drawing one pixel in from the edge.
std::pair<double, double> InHp2xxsPicture(MapPoint inches) {
  return {1 + (inches.x - 1) * 1000 * 96 / 1016, 1 + (4 - inches.y) * 1000 * 96 / 1016};
}

void ExpectDrawn(const Pixels& pixels, const Probes& probes, const PixelOf& pixel_of) {
  for (const Probe& probe : probes) {
    const auto [x, y] = pixel_of(probe.at);
    const std::string where = probe.what + " at " + job_test::Text(probe.at) + ", pixel " +
                              std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    if (probe.ink) {
      EXPECT_LT(pixels.DarkestAround(x, y, 2), 200) << "no ink on the " << where;
    } else {
      EXPECT_GT(pixels.DarkestAround(x, y, 1), 240) << "ink " << where;
    }
  }
}

class CairoPictureTest : public testing::Test {
 protected:
  // Runs `arguments`, expecting it to succeed.
  void Run(const std::vector<std::string>& arguments) {
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << arguments[0] << ": " << run.err;
  }

  TemporaryDirectory directory_;
};

// carvelin-plot's PNG and SVG (rendered by rsvg-convert at the same 96
// pixels to the inch) of each language, and hp2xx's picture of the HPGL
// file, draw every feature where the job puts it: a page of 6 by 4.9
// inches (the map of 5 by 3 inches, its margins, the strip below).
TEST_F(CairoPictureTest, PngAndSvgDrawEveryFeatureWhereTheJobPutsIt) {
  struct Case {
    Language language;
    const char* name;
    double marker;
    double dry_hole;
  };
  const Case cases[] = {
      {Language::kAsciiGraphics, "job.asc", .11, .125},
      {Language::kHpgl, "job.hpgl", .125, .105},
      {Language::kDmpl, "job.dmpl", .125, .105},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureJob job = OneOfEach(c.language, c.marker, c.dry_hole);
    const std::string input = directory_.File(c.name);
    std::ofstream(input, std::ios::binary) << job.file;
    Run({ProgramPath("carvelin-plot"), input, "-o", directory_.File("page.png")});
    Run({ProgramPath("carvelin-plot"), input, "-o", directory_.File("page.svg")});
    if (!RunTestTool({"rsvg-convert", "-d", "96", "-p", "96", "-o", directory_.File("svg.png"),
                      directory_.File("page.svg")},
                     "librsvg2-bin")) {
      return;
    }
    for (const char* picture : {"page.png", "svg.png"}) {
      SCOPED_TRACE(picture);
      const Pixels pixels(directory_.File(picture));
      EXPECT_EQ(pixels.width(), 576);
      EXPECT_EQ(pixels.height(), 471);
      ExpectDrawn(pixels, job.probes, OnThePage);
    }
    if (c.language != Language::kHpgl) continue;
    if (!RunTestTool({"hp2xx", "-q", "-t", "-m", "png", "-d", "96", "-f", directory_.File("hp2xx.png"), input},
                     "hp2xx")) {
      continue;
    }
    SCOPED_TRACE("hp2xx's picture");
    ExpectDrawn(Pixels(directory_.File("hp2xx.png")), job.probes, InHp2xxsPicture);
  }
}

TEST(CairoPageTest, PdfIsAPdfDocument) {
  const std::string pdf = Rendered(job_test::WriteJob(Language::kHpgl, job_test::SampleMap), PictureFormat::kPdf);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

// Too wide for cairo's images, or too many pixels for a desktop's viewers.
TEST(CairoPageTest, APageTooLargeForAPngIsRefusedWithItsSize) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"400  1", "401 by 2.9"},
      {"120  90", "121 by 91.9"},
  };
  for (const auto& [corner, size] : cases) {
    const std::string huge = "line\r\n0 1 0  0  0  " + corner + " \r\nEOF\r\n";
    try {
      Rendered(huge, PictureFormat::kPng);
      ADD_FAILURE() << "drawn";
    } catch (const PictureError& error) {
      EXPECT_EQ(error.what(), "a page of " + size + " inches is too large for a PNG at 96 pixels to the inch "
                              "(32767 pixels a side and 100 million in all); write SVG or PDF");
    }
    EXPECT_EQ(Rendered(huge, PictureFormat::kSvg).substr(0, 5), "<?xml");
  }
}

// Pages drawn the other ways that RenderPage can draw them, compared by
// their pixels (SVG rendered by rsvg-convert at 96 pixels to the inch).
class CairoDrawingTest : public testing::Test {
 public:
  static std::string Rendered(const std::string& file, PictureFormat format, const PageDrawing& drawing = {}) {
    return carvelin::Rendered(file, format, drawing);
  }

  // The PNG rsvg-convert renders of `svg`; empty when it cannot be run.
  std::string RenderWithRsvg(const std::string& svg) {
    std::ofstream(directory_.File("page.svg"), std::ios::binary) << svg;
    if (!RunTestTool({"rsvg-convert", "-d", "96", "-p", "96", "-o", directory_.File("page.png"),
                      directory_.File("page.svg")},
                     "librsvg2-bin")) {
      return "";
    }
    std::ifstream in(directory_.File("page.png"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  TemporaryDirectory directory_;
};

// The sample map, every symbol, and lines across the whole page, many of
// them crossing one another and the bands of a PNG.
std::string BusyMap(Language language) {
  return job_test::WriteJob(language, [](FeatureWriter& w) {
    job_test::SampleMap(w);
    for (const plotter_test::SymbolCase& c : plotter_test::EverySymbolCase()) {
      job_test::Place(w, c.kind, c.size, {c.at.x * 4, c.at.y * 3});
    }
    for (int i = 0; i < 400; ++i) {
      const float x = static_cast<float>(500 + (i * 397) % 11000);
      const float y = static_cast<float>(500 + (i * 211) % 9000);
      w.LineSegment({x, y}, {x + static_cast<float>(i % 13) * 90 - 500, y + static_cast<float>(i % 7) * 160});
    }
  });
}

// The pixels of a PNG, row by row.
std::vector<std::uint32_t> PixelsOf(const std::string& png) {
  struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
  } reader{png};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->at + length > r->bytes.size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, r->bytes.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  std::vector<std::uint32_t> pixels;
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(image) +
                                                               y * cairo_image_surface_get_stride(image));
      pixels.insert(pixels.end(), row, row + width);
    }
  }
  cairo_surface_destroy(image);
  return pixels;
}

// How much two pictures of the same size differ: the largest difference of
// any colour channel, and the pixels that differ at all.
struct Difference {
  int largest = 0;
  std::size_t pixels = 0;
};

Difference Compare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  Difference difference;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] == b[i]) continue;
    ++difference.pixels;
    for (int shift = 0; shift < 24; shift += 8) {
      const int channel_a = static_cast<int>(a[i] >> shift & 0xff);
      const int channel_b = static_cast<int>(b[i] >> shift & 0xff);
      difference.largest = std::max(difference.largest, std::abs(channel_a - channel_b));
    }
  }
  return difference;
}

// A PNG drawn in bands on several threads is the one drawn in one band,
// byte for byte.
TEST_F(CairoDrawingTest, APngDrawnInBandsIsThePngDrawnWhole) {
  for (const Language language : {Language::kAsciiGraphics, Language::kHpgl}) {
    const std::string file = BusyMap(language);
    const std::string whole = Rendered(file, PictureFormat::kPng, {kPointsPerStroke, 1});
    const std::vector<std::uint32_t> pixels = PixelsOf(whole);
    ASSERT_FALSE(pixels.empty());
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xffffff) != 0xffffff; }),
              10000);
    for (const unsigned bands : {2u, 7u, 0u}) {
      EXPECT_TRUE(Rendered(file, PictureFormat::kPng, {kPointsPerStroke, bands}) == whole) << bands;
    }
  }
}

// The pixels rsvg-convert renders of a job's SVG drawn many shapes to a
// stroke, and one stroke for each shape.
std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> BatchedAndAlone(
    CairoDrawingTest& test, const std::string& file) {
  const std::string batched = test.Rendered(file, PictureFormat::kSvg);
  const std::string alone = test.Rendered(file, PictureFormat::kSvg, {1, 0});
  // Fewer elements for the same shapes.
  EXPECT_LT(std::count(batched.begin(), batched.end(), '<') * 2, std::count(alone.begin(), alone.end(), '<'));
  return {PixelsOf(test.RenderWithRsvg(batched)), PixelsOf(test.RenderWithRsvg(alone))};
}

// Shapes that stand apart render alike either way, bar the last bits of
// the renderer's antialiasing (lines alone: pixel for pixel); where two
// lines cross, their antialiased edges are inked once in a batch and once
// for each line alone, which differs by at most a quarter of the ink.
TEST_F(CairoDrawingTest, ShapesStrokedInBatchesRenderAsShapesStrokedAlone) {
  const auto [apart_batched, apart_alone] = BatchedAndAlone(*this, job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    for (int i = 0; i < 400; ++i) {
      const float x = 1000.0f + static_cast<float>(i % 20) * 500, y = 1000.0f + static_cast<float>(i / 20) * 500;
      w.LineSegment({x, y}, {x + 300, y + 100});
      // Shapes of one outline each: the box, the diamond, the circle.
      job_test::Place(w, std::to_string(i % 3 + 9), std::to_string(i % 4 + 1), {x + 150, y + 300});
    }
  }));
  ASSERT_FALSE(apart_batched.empty());
  const auto [lines_batched, lines_alone] = BatchedAndAlone(*this, job_test::WriteJob(Language::kDmpl, [](FeatureWriter& w) {
    for (int i = 0; i < 400; ++i) {
      const float x = 1000.0f + static_cast<float>(i % 20) * 500, y = 1000.0f + static_cast<float>(i / 20) * 500;
      w.LineSegment({x, y}, {x + 300, y + 100});
    }
  }));
  EXPECT_EQ(Compare(lines_batched, lines_alone).pixels, 0u);
  EXPECT_LE(Compare(apart_batched, apart_alone).largest, 8);
  const auto [crossing_batched, crossing_alone] = BatchedAndAlone(*this, job_test::WriteJob(Language::kHpgl, [](FeatureWriter& w) {
    for (int i = 0; i < 30; ++i) {
      w.LineSegment({1000.0f + static_cast<float>(i) * 317, 800}, {1000.0f + static_cast<float>(i) * 317, 9000});
      w.LineSegment({700, 1000.0f + static_cast<float>(i) * 271}, {11000, 1000.0f + static_cast<float>(i) * 271});
    }
  }));
  const Difference crossing = Compare(crossing_batched, crossing_alone);
  EXPECT_GT(crossing.pixels, 0u);
  EXPECT_LE(crossing.largest, 64);
}

// An SVG drawn as several documents' bodies in one renders as the SVG
// drawn as one document (a stroke for each shape in both, so that only
// the parts differ).
TEST_F(CairoDrawingTest, AnSvgDrawnInPartsIsTheSvgDrawnWhole) {
  const std::string file = BusyMap(Language::kAsciiGraphics);
  const std::string whole = Rendered(file, PictureFormat::kSvg, {1, 0, 1'000'000});
  const std::string parts = Rendered(file, PictureFormat::kSvg, {1, 0, 500});
  EXPECT_GT(std::count(parts.begin(), parts.end(), '<'), std::count(whole.begin(), whole.end(), '<'));
  const std::vector<std::uint32_t> pixels = PixelsOf(RenderWithRsvg(whole));
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(Compare(PixelsOf(RenderWithRsvg(parts)), pixels).pixels, 0u);
}

// rsvg-convert (libxml2) reads an SVG of tens of megabytes to its end: a
// map of 300,000 line segments, each a pen path of its own, spread over
// the map through a rotated alignment, drawn as an SVG of some 12 MB.
TEST_F(CairoDrawingTest, ALargeSvgIsReadToItsEnd) {
  const std::string file = job_test::WriteJob(Language::kHpgl, [](FeatureWriter& w) {
    const Alignment alignment = AlignmentOf(2000, 2000, 12000, 2500);
    const auto at = [&alignment](long i, long dx, long dy) {
      return MapTransform(alignment, static_cast<float>(1500 + (i * 7919) % 14000 + dx),
                          static_cast<float>(1500 + (i * 104729) % 14000 + dy));
    };
    for (long i = 0; i < 300'000; ++i) w.LineSegment(at(i, 0, 0), at(i, 60 + i % 9 * 15, 40 + i % 5 * 20));
  });
  const std::string svg = Rendered(file, PictureFormat::kSvg);
  EXPECT_GT(svg.size(), 10'000'000u);
  const std::vector<std::uint32_t> pixels = PixelsOf(RenderWithRsvg(svg));
  ASSERT_FALSE(pixels.empty());
  // Ink over much of the map, to its last segments.
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p & 0xffffff) != 0xffffff; }),
            static_cast<std::ptrdiff_t>(pixels.size() / 4));
}

// Parts drawn on several threads at once make the page of one thread,
// byte for byte, however many parts wait for their turn; each part's
// surface is numbered by its place in the page.
TEST_F(CairoDrawingTest, AnSvgDrawnOnSeveralThreadsIsTheSvgDrawnOnOne) {
  const std::string file = BusyMap(Language::kHpgl);
  const std::string one = Rendered(file, PictureFormat::kSvg, {kPointsPerStroke, 0, 300, 1});
  const std::regex surface("<g id=\"surface([0-9]+)\"");
  std::vector<std::string> numbers;
  for (auto it = std::sregex_iterator(one.begin(), one.end(), surface); it != std::sregex_iterator(); ++it) {
    numbers.push_back((*it)[1]);
  }
  ASSERT_GT(numbers.size(), 3u);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], std::to_string(i + 1));
  for (const unsigned threads : {2u, 5u, 0u}) {
    EXPECT_EQ(Rendered(file, PictureFormat::kSvg, {kPointsPerStroke, 0, 300, threads}), one) << threads;
  }
}

// Contours that wander over a page of ten by eight inches, 240,000 points
// in all: an SVG of several parts at once, a PNG in bands.
std::string ManyContours() {
  return job_test::WriteJob(Language::kAsciiGraphics, [](FeatureWriter& w) {
    std::vector<MapPoint> contour;
    for (int i = 0; i < 8000; ++i) {
      contour.assign(1, {static_cast<float>(1000 + i * 7919 % 9000), static_cast<float>(1000 + i * 104729 % 7000)});
      for (int k = 1; k < 30; ++k) {
        const float turn = static_cast<float>(i % 17 + k) * .4f;
        contour.push_back({contour.back().x + 30 * std::cos(turn), contour.back().y + 30 * std::sin(turn)});
      }
      w.Contour(contour);
    }
  });
}

// Waits until the clock shows another second than it did at the start, so
// that anything dated by it would show another date.
void AwaitTheNextSecond() {
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The same job drawn twice, with the defaults (threads and all), in a
// process that has drawn before and in another second: the same file.
TEST_F(CairoDrawingTest, TheSamePictureTwiceIsTheSameFile) {
  const std::string file = ManyContours();
  for (const PictureFormat format : {PictureFormat::kSvg, PictureFormat::kPng, PictureFormat::kPdf}) {
    const std::string first = Rendered(file, format);
    AwaitTheNextSecond();
    const std::string second = Rendered(file, format);
    EXPECT_GT(first.size(), 100'000u) << static_cast<int>(format);
    EXPECT_TRUE(second == first) << static_cast<int>(format) << ": " << first.size() << " then " << second.size()
                                 << " bytes";
  }
}

// Ctrl-C must reach carvelin-plot's main thread, which reads the job and
// stops there: no thread that draws a part of an SVG or a band of a PNG
// takes a stop signal. The threads are looked at between the pieces the
// job is read in.
TEST_F(CairoDrawingTest, NoThreadThatDrawsTakesAStopSignal) {
  const std::string file = ManyContours();
  for (const PictureFormat format : {PictureFormat::kSvg, PictureFormat::kPng}) {
    std::size_t most_threads = 0;
    std::set<pid_t> taking;
    JobSource job([&](const JobSource::Pieces& piece) {
      constexpr std::size_t kPiece = 65536;
      for (std::size_t at = 0; at < file.size(); at += kPiece) {
        const auto threads = std::filesystem::directory_iterator("/proc/self/task");
        most_threads = std::max(most_threads, static_cast<std::size_t>(std::distance(begin(threads), end(threads))));
        for (const int signal_number : {SIGINT, SIGTERM}) {
          const std::vector<pid_t> now = OtherThreadsTaking(signal_number);
          taking.insert(now.begin(), now.end());
        }
        piece(std::string_view(file).substr(at, kPiece));
      }
    });
    RenderPage(Picture(job), format, [](std::string_view) {});
    // A drawing thread was there to be looked at (an SVG part's may end
    // before the next is made, so one at a time is all a slow build sees).
    EXPECT_GE(most_threads, 2u) << static_cast<int>(format);
    EXPECT_TRUE(taking.empty()) << static_cast<int>(format) << ": " << taking.size() << " threads";
  }
}

TEST(PictureFormatTest, IsToldByTheNamesEnding) {
  EXPECT_EQ(PictureFormatOf("map.svg"), PictureFormat::kSvg);
  EXPECT_EQ(PictureFormatOf("MAP.PNG"), PictureFormat::kPng);
  EXPECT_EQ(PictureFormatOf("out/map.Pdf"), PictureFormat::kPdf);
  EXPECT_EQ(PictureFormatOf("map.gif"), std::nullopt);
  EXPECT_EQ(PictureFormatOf("svg"), std::nullopt);
  EXPECT_EQ(PictureFormatOf("maps.svg/page"), std::nullopt);
}

}  // namespace
}  // namespace carvelin
