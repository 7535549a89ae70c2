#include "companion/conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/plotter_test_cases.h"
#include "readers/job_reader.h"
#include "readers/job_test_support.h"

namespace carvelin {
namespace {

using job_test::WriteJob;

// The sample map and every symbol kind at every size, once near the map's
// edge so that symbols reach below zero.
void EveryFeature(FeatureWriter& w) {
  job_test::SampleMap(w);
  for (const plotter_test::SymbolCase& c : plotter_test::EverySymbolCase()) {
    job_test::Place(w, c.kind, c.size, c.at);
  }
  w.LineSegment({1234.567f, 8.5f}, {-40.25f, 16512});
}

// A file cut into its commands and numbers: every run of digits, points,
// exponents and signs that makes a number is one piece.
std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  auto starts_number = [&](std::size_t at) {
    const char c = text[at];
    return (c >= '0' && c <= '9') || c == '.' ||
           (c == '-' && at + 1 < text.size() && (std::isdigit(text[at + 1]) || text[at + 1] == '.'));
  };
  while (i < text.size()) {
    std::size_t end = i + 1;
    if (starts_number(i)) {
      while (end < text.size() && (std::isdigit(text[end]) || text[end] == '.' || text[end] == 'E' ||
                                   ((text[end] == '+' || text[end] == '-') && text[end - 1] == 'E'))) {
        ++end;
      }
    }
    pieces.push_back(text.substr(i, end - i));
    i = end;
  }
  return pieces;
}

bool IsNumber(const std::string& piece) {
  return !piece.empty() && (std::isdigit(piece[0]) || piece[0] == '.' || piece[0] == '-') &&
         piece != "-";
}

// Whether two number texts lie within one unit of their seventh
// significant digit.
bool WithinSeventhDigit(const std::string& a, const std::string& b) {
  const double x = std::strtod(a.c_str(), nullptr);
  const double y = std::strtod(b.c_str(), nullptr);
  if (x == y) return true;
  const double magnitude = std::max(std::fabs(x), std::fabs(y));
  const double unit = std::pow(10.0, std::floor(std::log10(magnitude)) - 6);
  return std::fabs(x - y) <= unit * 1.0000001;
}

// Same commands in the same order, numbers within one unit of their 7th digit.
void ExpectSameDrawing(const std::string& converted, const std::string& direct) {
  const std::vector<std::string> got = Pieces(converted);
  const std::vector<std::string> want = Pieces(direct);
  ASSERT_EQ(got.size(), want.size()) << converted << "\n---\n" << direct;
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (IsNumber(want[i]) && IsNumber(got[i])) {
      EXPECT_TRUE(WithinSeventhDigit(got[i], want[i])) << "piece " << i << ": " << got[i] << " for " << want[i];
    } else {
      ASSERT_EQ(got[i], want[i]) << "piece " << i;
    }
  }
}

TEST(ConversionTest, AnAsciiJobDrawsInThePlotterLanguagesAsTheSameJobDigitizedInThem) {
  const Job ascii = ReadJob(WriteJob(Language::kAsciiGraphics, EveryFeature));
  for (const Language language : {Language::kHpgl, Language::kDmpl}) {
    SCOPED_TRACE(language == Language::kHpgl ? "HPGL" : "DMPL");
    ExpectSameDrawing(ConvertJob(ascii, language), WriteJob(language, EveryFeature));
  }
}

TEST(ConversionTest, AnAsciiJobComesBackByteForByte) {
  for (const job_test::Features& features :
       std::vector<job_test::Features>{EveryFeature, job_test::SampleMap, [](FeatureWriter& w) {
         // A block chosen and never used stays where it was chosen.
         w.WellSymbolChosen(job_test::Selection("2", "4"));
         w.LineSegment({1, 2}, {3, 4});
       }}) {
    const std::string file = WriteJob(Language::kAsciiGraphics, features);
    EXPECT_EQ(ConvertJob(ReadJob(file), Language::kAsciiGraphics), file);
  }
}

TEST(ConversionTest, PlotterFilesConvertAmongThemselvesAsTheirPenPaths) {
  for (const Language from : {Language::kHpgl, Language::kDmpl}) {
    for (const Language to : {Language::kHpgl, Language::kDmpl}) {
      const Job original = ReadJob(WriteJob(from, EveryFeature));
      const std::string converted = ConvertJob(original, to);
      EXPECT_EQ(DetectLanguage(converted), to);
      EXPECT_EQ(job_test::Describe(ReadJob(converted)), job_test::Describe(original));
    }
  }
}

TEST(ConversionTest, APlotterFileBecomesOneLineRecordPerSegment) {
  const Job job = ReadJob(WriteJob(Language::kHpgl, [](FeatureWriter& w) {
    w.Contour(std::vector<MapPoint>{{100, 200}, {110.5f, 210}, {120, 215.25f}});
    w.LineSegment({-3.5f, 4.25f}, {16512, 0.5f});
  }));
  EXPECT_EQ(ConvertJob(job, Language::kAsciiGraphics),
            "line\r\n0 1 0  .1  .2  .1105  .21 \r\n"
            "line\r\n0 1 0  .1105  .21  .12  .21525 \r\n"
            "line\r\n0 1 0 -.0035  .00425  16.512  .0005 \r\n"
            "EOF\r\n");
}

TEST(ConversionTest, RefusesCoordinatesBeyondThePlottersUnits) {
  const Job job = ReadJob(std::string("line\r\n0 1 0  1E+38  0  0  0 \r\nEOF\r\n"));
  try {
    ConvertJob(job, Language::kHpgl);
    ADD_FAILURE() << "converted";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "the coordinate 1E+38 inches is beyond the plotter's units");
  }
}

TEST(ConversionTest, TargetsAreToldByTheNamesEnding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"job.asc", "asc"}, {"JOB.HPGL", "hpgl"}, {"a/b.c/job.Dmpl", "dmpl"},
      {"job.svg", ""},    {"job", ""},          {"dir.asc/job", ""}};
  for (const auto& [name, extension] : cases) {
    const ConversionTarget* target = FindConversionTarget(name);
    EXPECT_EQ(target == nullptr ? "" : std::string(target->extension()), extension) << name;
  }
  EXPECT_EQ(ConversionExtensions(), ".asc, .hpgl or .dmpl");
}

}  // namespace
}  // namespace carvelin
