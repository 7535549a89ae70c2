#include "companion/cairo_picture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "companion/page.h"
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

std::string Rendered(const std::string& file, PictureFormat format,
                     std::size_t points_per_stroke = kPointsPerStroke) {
  JobSource job = job_test::SourceOf(file);
  std::string bytes;
  RenderPage(Picture(job), format, [&](std::string_view piece) { bytes += piece; }, points_per_stroke);
  return bytes;
}

PageLayout LayoutOf(const std::string& file) {
  JobSource job = job_test::SourceOf(file);
  return PageLayout(ExtentOf(Picture(job)));
}

class CairoPictureTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "carvelin_svg_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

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
