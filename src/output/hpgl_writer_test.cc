#include "output/hpgl_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/plotter_test_cases.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using plotter_test::PlacedStrokes;
using plotter_test::PointText;
using plotter_test::Selection;
using plotter_test::SymbolCase;

struct HpglJob {
  StringOutput out;
  SymbolScale scale;
  HpglWriter writer{out, scale};
};

// One "PU" move to each stroke's start, ";PD" draws through the rest.
std::string ExpectedSymbol(const PlacedStrokes& strokes, std::string_view end) {
  std::string text;
  for (const std::vector<MapPoint>& stroke : strokes) {
    text += (text.empty() ? "PU" : ";PU") + PointText(stroke.front());
    for (std::size_t i = 1; i < stroke.size(); ++i) text += ";PD" + PointText(stroke[i]);
  }
  return text + std::string(end);
}

struct JobCase {
  const char* name;
  std::function<void(FeatureWriter&)> job;
  std::string expected;
};

TEST(HpglWriterTest, WholeJobsAndJoins) {
  const JobCase cases[] = {
      {"dry hole at size 2",
       [](FeatureWriter& w) {
         w.WellSymbol(Selection("1", "2"), {1000, 2000});
       },
       "PU1042,2000;PD1040,2010;PD1036,2020;PD1030,2028;PD1022,2036;PD1012,2040;PD1000,2042;"
       "PD990,2040;PD978,2036;PD970,2028;PD964,2020;PD960,2010;PD958,2000;PD960,1988;PD964,1978;"
       "PD970,1970;PD978,1962;PD990,1958;PD1000,1956;PD1012,1958;PD1022,1962;PD1030,1970;"
       "PD1036,1978;PD1040,1988;PD1042,2000;PU1000,1956;PD1000,1914;PU1000,2042;PD1000,2084;"
       "PU958,2000;PD916,2000;PU1044,2000;PD1086,2000;PU"},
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
      {"choosing a well symbol writes nothing",
       [](FeatureWriter& w) { w.WellSymbolChosen(Selection("1", "2")); }, ""},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    HpglJob job;
    c.job(job.writer);
    EXPECT_EQ(job.out.text(), c.expected);
  }
}

TEST(HpglWriterTest, ContourStartsWithAMoveToItsFirstUsablePoint) {
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    std::string expected;
  };
  const Case cases[] = {
      {"all usable",
       {{100, 200}, {110.5f, 210}, {120, 215.25f}},
       "PU100,200;PD110.5,210;PD120,215.25;"},
      {"one point", {{100, 200}}, "PU100,200;"},
      {"first on the axis", {{0, 200}, {110, 210}, {120, 220}}, "PU110,210;PD120,220;"},
      {"unusable between",
       {{100, 200}, {-5, 210}, {110, 0}, {112, -1}, {120, 220}},
       "PU100,200;PD120,220;"},
      {"none usable", {{0, 0}, {-1, 5}, {5, -1}}, ""},
      {"no point", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HpglJob job;
    job.writer.Contour(c.points);
    EXPECT_EQ(job.out.text(), c.expected);
  }
}

TEST(HpglWriterTest, EveryDrawingAtEverySize) {
  for (const SymbolCase& c : plotter_test::EverySymbolCase()) {
    SCOPED_TRACE(plotter_test::CaseName(c));
    HpglJob job;
    plotter_test::PlaceSymbol(job.writer, c);
    const bool large_fixed = c.fixed() && c.size == "4";
    EXPECT_EQ(job.out.text(),
              ExpectedSymbol(plotter_test::ExpectedStrokes(c, PlotterLanguage::kHpgl),
                             large_fixed ? ";PU;" : ";PU"));
    EXPECT_EQ(job.scale.value(), c.scale());
  }
}

TEST(HpglWriterTest, TrailerAfterALargeFixedDrawing) {
  for (const char* kind : {"3", "5"}) {
    SCOPED_TRACE(kind);
    const SymbolCase c{kind, "4", {500, 600}};
    HpglJob job;
    plotter_test::PlaceSymbol(job.writer, c);
    job.writer.Trailer();
    EXPECT_EQ(job.out.text(),
              ExpectedSymbol(plotter_test::ExpectedStrokes(c, PlotterLanguage::kHpgl), ";PU;") +
                  ";SP;\r\n");
  }
}

TEST(HpglWriterTest, SizeCodesOutsideTheMenuKeepTheLastScale) {
  const MapPoint at{1000, 2000};
  const Drawing& dry_hole = plotter_test::TableDrawing({"1", "1", at}, PlotterLanguage::kHpgl);
  const Drawing& oil = plotter_test::TableDrawing({"3", "1", at}, PlotterLanguage::kHpgl);

  HpglJob before_any_size;
  before_any_size.writer.WellSymbol(Selection("1", "1.5"), at);
  EXPECT_EQ(before_any_size.out.text(),
            ExpectedSymbol(plotter_test::PlacedByHand(dry_hole, 0, at), ";PU"));

  const SymbolCase large_circle{"9", "4", {0, 0}};
  HpglJob after_size_4;
  plotter_test::PlaceSymbol(after_size_4.writer, large_circle);
  after_size_4.writer.WellSymbol(Selection("3", "1.5"), at);
  EXPECT_EQ(
      after_size_4.out.text(),
      ExpectedSymbol(plotter_test::ExpectedStrokes(large_circle, PlotterLanguage::kHpgl), ";PU") +
          ExpectedSymbol(plotter_test::PlacedByHand(oil, 5, at), ";PU"));
}

TEST(HpglWriterTest, CodesThatSelectNoDrawingWriteNothing) {
  const std::pair<const char*, const char*> codes[] = {{"3", "2.5"}, {"3", "3.0"}, {"5", "0"},
                                                       {"5", ""},    {"0", "1"},   {"12", "2"},
                                                       {"", "3"},    {"01", "1"}};
  for (const auto& [kind, size] : codes) {
    SCOPED_TRACE(std::string(kind) + "/" + size);
    HpglJob job;
    job.writer.WellSymbol(Selection(kind, size), {1000, 2000});
    job.writer.PointMarker(Selection(kind, size), {1000, 2000});
    EXPECT_EQ(job.out.text(), "");
  }
}

}  // namespace
}  // namespace carvelin
