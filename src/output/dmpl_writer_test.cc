#include "output/dmpl_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/hpgl_writer.h"
#include "output/plotter_test_cases.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using plotter_test::PlacedStrokes;
using plotter_test::PointText;
using plotter_test::Selection;
using plotter_test::SymbolCase;

struct DmplJob {
  StringOutput out;
  SymbolScale scale;
  DmplWriter writer{out, scale};
};

struct SymbolTexts {
  std::string_view start = "U ";
  std::string_view end;
  // The stroke whose D has one blank more before it, if any.
  std::size_t double_blank_stroke = 0;
};

// Each stroke is a U item with its start and a D item with the rest.
std::string ExpectedSymbol(const PlacedStrokes& strokes, const SymbolTexts& texts) {
  std::string text(texts.start);
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    if (s > 0) text += " U ";
    text += PointText(strokes[s][0]);
    text += s > 0 && s == texts.double_blank_stroke ? "  D " : " D ";
    text += PointText(strokes[s][1]);
    for (std::size_t i = 2; i < strokes[s].size(); ++i) text += " " + PointText(strokes[s][i]);
  }
  return text + std::string(texts.end);
}

SymbolTexts TextsOf(const SymbolCase& c) {
  SymbolTexts texts;
  if (c.fixed() && c.kind == "3") texts.start = " U ";
  if (c.fixed() || c.kind == "6") texts.end = " U ";
  if (c.kind == "1") texts.double_blank_stroke = 3;
  if (c.kind == "4") texts.double_blank_stroke = 8;
  return texts;
}

struct JobCase {
  const char* name;
  std::function<void(FeatureWriter&)> job;
  std::string expected;
};

TEST(DmplWriterTest, WholeJobsAndJoins) {
  const MapPoint two_points[] = {{100, 200}, {110, 2020}};
  const JobCase cases[] = {
      {"dry hole at size 2",
       [](FeatureWriter& w) {
         w.WellSymbol(Selection("1", "2"), {1000, 2000});
       },
       "U 1042,2000 D 1040,2010 1036,2020 1030,2028 1022,2036 1012,2040 1000,2042 990,2040 "
       "978,2036 970,2028 964,2020 960,2010 958,2000 960,1988 964,1978 970,1970 978,1962 990,1958 "
       "1000,1956 1012,1958 1022,1962 1030,1970 1036,1978 1040,1988 1042,2000 U 1000,1956 D "
       "1000,1914 U 1000,2042 D 1000,2084 U 958,2000  D 916,2000 U 1044,2000 D 1086,2000"},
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
       "U 128,97 D 122,114 106,123 89,120 78,106 78,89 89,75 106,72 122,81 128,97 "
       "U 102,161 D 47,66 157,66 102,161 U U 1000,2000 D 1500,2500 "},
      {"choosing a well symbol writes nothing",
       [](FeatureWriter& w) { w.WellSymbolChosen(Selection("1", "2")); }, ""},
  };
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    DmplJob job;
    c.job(job.writer);
    EXPECT_EQ(job.out.text(), c.expected);
  }
}

TEST(DmplWriterTest, ContourStartsWithAMoveToItsFirstUsablePoint) {
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    std::string expected;
  };
  const Case cases[] = {
      {"all usable",
       {{100, 200}, {110.5f, 210}, {120, 215.25f}},
       " U 100,200 D 110.5,210 D 120,215.25"},
      {"one point", {{100, 200}}, " U 100,200"},
      {"first on the axis", {{0, 200}, {110, 210}, {120, 220}}, " U 110,210 D 120,220"},
      {"unusable between",
       {{100, 200}, {-5, 210}, {110, 0}, {112, -1}, {120, 220}},
       " U 100,200 D 120,220"},
      {"none usable", {{0, 0}, {-1, 5}, {5, -1}}, ""},
      {"no point", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DmplJob job;
    job.writer.Contour(c.points);
    EXPECT_EQ(job.out.text(), c.expected);
  }
}

TEST(DmplWriterTest, EveryDrawingAtEverySize) {
  for (const SymbolCase& c : plotter_test::EverySymbolCase()) {
    SCOPED_TRACE(plotter_test::CaseName(c));
    DmplJob job;
    plotter_test::PlaceSymbol(job.writer, c);
    EXPECT_EQ(job.out.text(),
              ExpectedSymbol(plotter_test::ExpectedStrokes(c, PlotterLanguage::kDmpl), TextsOf(c)));
    EXPECT_EQ(job.scale.value(), c.scale());
  }
}

TEST(DmplWriterTest, TrailerAfterAFixedDrawing) {
  for (const char* kind : {"3", "5"}) {
    SCOPED_TRACE(kind);
    const SymbolCase c{kind, "4", {500, 600}};
    DmplJob job;
    plotter_test::PlaceSymbol(job.writer, c);
    job.writer.Trailer();
    EXPECT_EQ(job.out.text(),
              ExpectedSymbol(plotter_test::ExpectedStrokes(c, PlotterLanguage::kDmpl), TextsOf(c)) +
                  "U P0\r\n");
  }
}

TEST(DmplWriterTest, ScaleIsSharedWithHpglAndKeptForOtherSizeCodes) {
  const MapPoint at{1000, 2000};
  const Drawing& dry_hole = plotter_test::TableDrawing({"1", "1", at}, PlotterLanguage::kDmpl);
  const SymbolTexts dry_hole_texts = TextsOf({"1", "1.5", at});

  DmplJob before_any_size;
  before_any_size.writer.WellSymbol(Selection("1", "1.5"), at);
  EXPECT_EQ(before_any_size.out.text(),
            ExpectedSymbol(plotter_test::PlacedByHand(dry_hole, 0, at), dry_hole_texts));

  SymbolScale shared;
  StringOutput hpgl_out;
  HpglWriter(hpgl_out, shared).PointMarker(Selection("9", "3"), {0, 0});
  StringOutput dmpl_out;
  DmplWriter(dmpl_out, shared).WellSymbol(Selection("1", "1.5"), at);
  EXPECT_EQ(dmpl_out.text(),
            ExpectedSymbol(plotter_test::PlacedByHand(dry_hole, 3, at), dry_hole_texts));
}

TEST(DmplWriterTest, CodesThatSelectNoDrawingWriteNothing) {
  const std::pair<const char*, const char*> codes[] = {{"3", "2.5"}, {"3", "3.0"}, {"5", "0"},
                                                       {"5", ""},    {"0", "1"},   {"12", "2"},
                                                       {"", "3"},    {"01", "1"}};
  for (const auto& [kind, size] : codes) {
    SCOPED_TRACE(std::string(kind) + "/" + size);
    DmplJob job;
    job.writer.WellSymbol(Selection(kind, size), {1000, 2000});
    job.writer.PointMarker(Selection(kind, size), {1000, 2000});
    EXPECT_EQ(job.out.text(), "");
  }
}

}  // namespace
}  // namespace carvelin
