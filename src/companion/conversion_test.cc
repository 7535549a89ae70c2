#include "companion/conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/plotter_test_cases.h"
#include "testing/drawing_comparison.h"
#include "testing/job_test_support.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using drawing_test::ExpectSameDrawing;
using job_test::WriteJob;

std::string Converted(const std::string& file, Language language) {
  JobSource job = job_test::SourceOf(file);
  StringOutput out;
  ConvertJob(job, language, out);
  return out.text();
}

// The sample map and every symbol kind at every size, once near the map's
// edge so that symbols reach below zero.
void EveryFeature(FeatureWriter& w) {
  job_test::SampleMap(w);
  for (const plotter_test::SymbolCase& c : plotter_test::EverySymbolCase()) {
    job_test::Place(w, c.kind, c.size, c.at);
  }
  w.LineSegment({1234.567f, 8.5f}, {-40.25f, 16512});
}

TEST(ConversionTest, AnAsciiJobDrawsInThePlotterLanguagesAsTheSameJobDigitizedInThem) {
  const std::string ascii = WriteJob(Language::kAsciiGraphics, EveryFeature);
  for (const Language language : {Language::kHpgl, Language::kDmpl}) {
    SCOPED_TRACE(language == Language::kHpgl ? "HPGL" : "DMPL");
    ExpectSameDrawing(Converted(ascii, language), WriteJob(language, EveryFeature));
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
    EXPECT_EQ(Converted(file, Language::kAsciiGraphics), file);
  }
}

TEST(ConversionTest, PlotterFilesConvertAmongThemselvesAsTheirPenPaths) {
  for (const Language from : {Language::kHpgl, Language::kDmpl}) {
    for (const Language to : {Language::kHpgl, Language::kDmpl}) {
      const std::string original = WriteJob(from, EveryFeature);
      const std::string converted = Converted(original, to);
      EXPECT_EQ(job_test::LanguageOf(converted), to);
      EXPECT_EQ(job_test::Describe(ReadJob(converted)), job_test::Describe(ReadJob(original)));
    }
  }
}

TEST(ConversionTest, APlotterFileBecomesOneLineRecordPerSegment) {
  const std::string job = WriteJob(Language::kHpgl, [](FeatureWriter& w) {
    w.Contour(std::vector<MapPoint>{{100, 200}, {110.5f, 210}, {120, 215.25f}});
    w.LineSegment({-3.5f, 4.25f}, {16512, 0.5f});
  });
  EXPECT_EQ(Converted(job, Language::kAsciiGraphics),
            "line\r\n0 1 0  .1  .2  .1105  .21 \r\n"
            "line\r\n0 1 0  .1105  .21  .12  .21525 \r\n"
            "line\r\n0 1 0 -.0035  .00425  16.512  .0005 \r\n"
            "EOF\r\n");
}

TEST(ConversionTest, RefusesCoordinatesBeyondThePlottersUnits) {
  try {
    Converted("line\r\n0 1 0  1E+38  0  0  0 \r\nEOF\r\n", Language::kHpgl);
    ADD_FAILURE() << "converted";
  } catch (const ConversionError& error) {
    EXPECT_STREQ(error.what(), "the coordinate 1E+38 inches is beyond the plotter's units");
  }
}

TEST(ConversionTest, TargetsAreToldByTheNamesEnding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"job.asc", "asc"}, {"JOB.HPGL", "hpgl"}, {"a/b.c/job.Dmpl", "dmpl"},
      {"job.plt", "hpgl"}, {"job.HPG", "hpgl"}, {"job.dmp", "dmpl"},
      {"job.svg", ""},    {"job", ""},          {"dir.asc/job", ""}, {"job.pl", ""}};
  for (const auto& [name, extension] : cases) {
    const ConversionTarget* target = FindConversionTarget(name, LanguageTargets());
    EXPECT_EQ(target == nullptr ? "" : std::string(target->extension()), extension) << name;
  }
  EXPECT_EQ(ConversionExtensions(LanguageTargets()), ".asc, .hpgl (.plt, .hpg) or .dmpl (.dmp)");
  // By the language's name alone, as --to names it.
  EXPECT_EQ(FindConversionTargetByExtension("dmpl", LanguageTargets())->extension(), "dmpl");
  EXPECT_EQ(FindConversionTargetByExtension("plt", LanguageTargets()), nullptr);
}

}  // namespace
}  // namespace carvelin
