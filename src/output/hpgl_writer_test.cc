#include "output/hpgl_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "testing/plotter_test_cases.h"
#include "testing/job_test_support.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using job_test::Selection;

struct JobCase {
  const char* name;
  std::function<void(FeatureWriter&)> job;
  std::string expected;
};

TEST(HpglWriterTest, WholeJobsAndJoins) {
  const JobCase cases[] = {
      {"short job",
       [](FeatureWriter& w) {
         w.Header();
         w.LineSegment({1000, 2000}, {1500, 2500});
         w.PointMarker(Selection("7", "1"), {1234.5f, 987.25f});
         w.Trailer();
       },
       "DF;PU;SP1;VS;LT;PU1000,2000;PD1500,2500;PU1234.5,1012.25;PD1234.5,961.25;"
       "PU1259.5,987.25;PD1208.5,987.25;PU;SP;\r\n"},
      {"empty job",
       [](FeatureWriter& w) {
         w.Header();
         w.Trailer();
       },
       "DF;PU;SP1;VS;LT;;SP;\r\n"},
      {"trailer after a line",
       [](FeatureWriter& w) {
         w.LineSegment({1, 2}, {-3, 4.5f});
         w.Trailer();
       },
       "PU1,2;PD-3,4.5;;SP;\r\n"},
      {"trailer after a contour",
       [](FeatureWriter& w) {
         const MapPoint points[] = {{100, 200}, {110, 210}};
         w.Contour(points);
         w.Trailer();
       },
       "PU100,200;PD110,210;;SP;\r\n"},
      {"trailer after a symbol",
       [](FeatureWriter& w) {
         w.PointMarker(Selection("7", "1"), {100, 100});
         w.Trailer();
       },
       "PU100,125;PD100,74;PU125,100;PD74,100;PU;SP;\r\n"},
      {"symbol after symbol",
       [](FeatureWriter& w) {
         w.PointMarker(Selection("7", "1"), {100, 100});
         w.PointMarker(Selection("8", "2"), {200, 300});
       },
       "PU100,125;PD100,74;PU125,100;PD74,100;PUPU250,350;PD148,248;PU148,350;PD250,248;PU"},
      {"trailer after a large fixed drawing",
       [](FeatureWriter& w) {
         w.WellSymbol(Selection("5", "4"), {1000, 2000});
         w.Trailer();
       },
       plotter_test::WrittenOut("5", "4").hpgl + ";SP;\r\n"},
      {"choosing a well symbol writes nothing",
       [](FeatureWriter& w) { w.WellSymbolChosen(Selection("1", "2")); }, ""},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringOutput out;
    SymbolScale scale;
    HpglWriter writer(out, scale);
    c.job(writer);
    EXPECT_EQ(out.text(), c.expected);
  }
}

}  // namespace
}  // namespace carvelin
