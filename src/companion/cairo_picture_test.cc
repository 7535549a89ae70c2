#include "companion/cairo_picture.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "companion/page.h"
#include "output/plotter_test_cases.h"
#include "platform/test_tool.h"
#include "readers/job_test_support.h"

namespace carvelin {
namespace {

namespace fs = std::filesystem;

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The size a PNG's header gives.
Pixels PngSize(const std::string& png) {
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  if (png.size() < 24) return {};
  return {BigEndian(png, 16), BigEndian(png, 20)};
}

std::string Rendered(const std::string& file, PictureFormat format, const PageDrawing& drawing = {}) {
  JobSource job = job_test::SourceOf(file);
  std::string bytes;
  RenderPage(Picture(job), format, [&](std::string_view piece) { bytes += piece; }, drawing);
  return bytes;
}

PageLayout LayoutOf(const std::string& file) {
  JobSource job = job_test::SourceOf(file);
  return PageLayout(ExtentOf(Picture(job)));
}

class CairoPictureTest : public testing::Test {
 public:
  static std::string Rendered(const std::string& file, PictureFormat format, const PageDrawing& drawing = {}) {
    return carvelin::Rendered(file, format, drawing);
  }

 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "carvelin_svg_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

 public:
  // The PNG rsvg-convert renders of `svg` at 96 dots per inch.
  std::string RenderWithRsvg(const std::string& svg) {
    std::ofstream(dir_ / "page.svg", std::ios::binary) << svg;
    if (!RunTestTool({"rsvg-convert", "-d", "96", "-p", "96", "-o", (dir_ / "page.png").string(),
                      (dir_ / "page.svg").string()},
                     "librsvg2-bin")) {
      return "";
    }
    std::ifstream in(dir_ / "page.png", std::ios::binary);
    std::stringstream png;
    png << in.rdbuf();
    return png.str();
  }

 protected:
  fs::path dir_;
};

// The page's size in inches at 96 pixels to the inch, as rsvg-convert
// renders the SVG and as the PNG is drawn.
TEST_F(CairoPictureTest, SvgRendersWithRsvgAtThePagesSizeLikeThePng) {
  for (const Language language : {Language::kAsciiGraphics, Language::kHpgl, Language::kDmpl}) {
    const std::string file = job_test::WriteJob(language, job_test::SampleMap);
    const PageLayout layout = LayoutOf(file);
    const Pixels expected{static_cast<std::uint32_t>(std::ceil(layout.width() * 96)),
                          static_cast<std::uint32_t>(std::ceil(layout.height() * 96))};
    const Pixels rendered = PngSize(RenderWithRsvg(Rendered(file, PictureFormat::kSvg)));
    EXPECT_EQ(rendered.width, expected.width);
    EXPECT_EQ(rendered.height, expected.height);
    const Pixels drawn = PngSize(Rendered(file, PictureFormat::kPng));
    EXPECT_EQ(drawn.width, expected.width);
    EXPECT_EQ(drawn.height, expected.height);
  }
}

TEST_F(CairoPictureTest, PdfIsAPdfDocument) {
  const std::string pdf =
      Rendered(job_test::WriteJob(Language::kHpgl, job_test::SampleMap), PictureFormat::kPdf);
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
}

TEST_F(CairoPictureTest, APageTooLargeForAPngIsRefusedWithItsSize) {
  const std::string huge = "line\r\n0 1 0  0  0  400  1 \r\nEOF\r\n";
  try {
    Rendered(huge, PictureFormat::kPng);
    ADD_FAILURE() << "drawn";
  } catch (const PictureError& error) {
    EXPECT_STREQ(error.what(), "a page of 401 by 2.9 inches is too large for a PNG at 96 pixels to the inch; "
                 "write SVG or PDF");
  }
  EXPECT_EQ(Rendered(huge, PictureFormat::kSvg).substr(0, 5), "<?xml");
}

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
TEST_F(CairoPictureTest, APngDrawnInBandsIsThePngDrawnWhole) {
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
    CairoPictureTest& test, const std::string& file) {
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
TEST_F(CairoPictureTest, ShapesStrokedInBatchesRenderAsShapesStrokedAlone) {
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
