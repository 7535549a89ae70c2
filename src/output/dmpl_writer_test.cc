#include "output/dmpl_writer.h"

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

TEST(DmplWriterTest, WholeJobsAndJoins) {
  const MapPoint two_points[] = {{100, 200}, {110, 2020}};
  const JobCase cases[] = {
      {"short job",
       [](FeatureWriter& w) {
         w.Header();
         w.LineSegment({1000, 2000}, {1500, 2500});
         w.PointMarker(Selection("7", "1"), {1234.5f, 987.25f});
         w.Trailer();
       },
       ";: ETO3 U H A EC1 P1 LO U 1000,2000 D 1500,2500 U 1234.5,1012.25 D 1234.5,961.25 "
       "U 1259.5,987.25 D 1208.5,987.25U P0\r\n"},
      {"empty job",
       [](FeatureWriter& w) {
         w.Header();
         w.Trailer();
       },
       ";: ETO3 U H A EC1 P1 LO U P0\r\n"},
      {"trailer after a line",
       [](FeatureWriter& w) {
         w.LineSegment({1, 2}, {-3, 4.5f});
         w.Trailer();
       },
       "U 1,2 D -3,4.5 U P0\r\n"},
      {"line after a symbol",
       [](FeatureWriter& w) {
         w.PointMarker(Selection("7", "1"), {100, 100});
         w.LineSegment({1000, 2000}, {1500, 2500});
       },
       "U 100,125 D 100,74 U 125,100 D 74,100U 1000,2000 D 1500,2500 "},
      {"symbol after symbol",
       [](FeatureWriter& w) {
         w.PointMarker(Selection("7", "1"), {100, 100});
         w.PointMarker(Selection("8", "2"), {200, 300});
       },
       "U 100,125 D 100,74 U 125,100 D 74,100U 250,350 D 148,248 U 148,350 D 250,248"},
      {"line and symbol after a contour",
       [&two_points](FeatureWriter& w) {
         w.Contour(two_points);
         w.LineSegment({1000, 2000}, {1500, 2500});
         w.Contour(two_points);
         w.PointMarker(Selection("7", "1"), {100, 100});
       },
       " U 100,200 D 110,2020U 1000,2000 D 1500,2500  U 100,200 D 110,2020"
       "U 100,125 D 100,74 U 125,100 D 74,100"},
      {"line after the water injection symbol",
       [](FeatureWriter& w) {
         w.WellSymbol(Selection("6", "1"), {100, 100});
         w.LineSegment({1000, 2000}, {1500, 2500});
       },
       plotter_test::WrittenOut("6", "1").dmpl + "U 1000,2000 D 1500,2500 "},
      {"trailer after a fixed drawing",
       [](FeatureWriter& w) {
         w.WellSymbol(Selection("3", "4"), {1000, 2000});
         w.Trailer();
       },
       plotter_test::WrittenOut("3", "4").dmpl + "U P0\r\n"},
      {"choosing a well symbol writes nothing",
       [](FeatureWriter& w) { w.WellSymbolChosen(Selection("1", "2")); }, ""},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    StringOutput out;
    SymbolScale scale;
    DmplWriter writer(out, scale);
    c.job(writer);
    EXPECT_EQ(out.text(), c.expected);
  }
}

}  // namespace
}  // namespace carvelin
