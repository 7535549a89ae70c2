// What the HPGL and DMPL writers share, each case told in the text of both
// languages: symbols, contours, codes that draw nothing, and the one
// drawing scale of the run.

#include "output/plotter_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/dmpl_writer.h"
#include "output/hpgl_writer.h"
#include "testing/plotter_test_cases.h"
#include "testing/job_test_support.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using Features = std::function<void(FeatureWriter&)>;

constexpr PlotterLanguage kLanguages[] = {PlotterLanguage::kHpgl, PlotterLanguage::kDmpl};

std::string NameOf(PlotterLanguage language) {
  return language == PlotterLanguage::kHpgl ? "HPGL" : "DMPL";
}

// A case's text in `language`.
const std::string& In(PlotterLanguage language, const std::string& hpgl, const std::string& dmpl) {
  return language == PlotterLanguage::kHpgl ? hpgl : dmpl;
}

// What a writer of `language` writes of `features` (no header, no
// trailer), drawing on the run's `scale`.
std::string Written(PlotterLanguage language, const Features& features, SymbolScale& scale) {
  StringOutput out;
  std::unique_ptr<FeatureWriter> writer;
  if (language == PlotterLanguage::kHpgl) writer = std::make_unique<HpglWriter>(out, scale);
  if (language == PlotterLanguage::kDmpl) writer = std::make_unique<DmplWriter>(out, scale);
  features(*writer);
  return out.text();
}

std::string Written(PlotterLanguage language, const Features& features) {
  SymbolScale scale;
  return Written(language, features, scale);
}

Features Symbol(const std::string& kind, const std::string& size, MapPoint at) {
  return [=](FeatureWriter& w) { job_test::Place(w, kind, size, at); };
}

TEST(PlotterWritersTest, EveryDrawingAsWrittenOut) {
  for (const plotter_test::WrittenOutSymbol& symbol : plotter_test::WrittenOutSymbols()) {
    for (const PlotterLanguage language : kLanguages) {
      SCOPED_TRACE(NameOf(language) + " " + plotter_test::CaseName(symbol.kind, symbol.size, symbol.at));
      EXPECT_EQ(Written(language, Symbol(symbol.kind, symbol.size, symbol.at)),
                In(language, symbol.hpgl, symbol.dmpl));
    }
  }
}

// A size code off the menu leaves the scale where the last symbol of
// either language set it: 0 before any, so every vertex lies on the map
// point.
TEST(PlotterWritersTest, SizeCodesOffTheMenuKeepTheRunsLastScale) {
  struct Case {
    const char* name;
    PlotterLanguage before_in;
    Features before;
    std::string hpgl;
    std::string dmpl;
  };
  const Features nothing = [](FeatureWriter&) {};
  const Case cases[] = {
      {"before any symbol", PlotterLanguage::kHpgl, nothing,
       "PU100,100;PD100,100;PU100,100;PD100,100;PU", "U 100,100 D 100,100 U 100,100 D 100,100"},
      {"after a size 4 in HPGL", PlotterLanguage::kHpgl, Symbol("9", "4", {0, 0}),
       "PU100,225;PD100,-30;PU225,100;PD-30,100;PU", "U 100,225 D 100,-30 U 225,100 D -30,100"},
      {"after a size 3 in DMPL", PlotterLanguage::kDmpl, Symbol("10", "3", {0, 0}),
       "PU100,175;PD100,22;PU175,100;PD22,100;PU", "U 100,175 D 100,22 U 175,100 D 22,100"},
  };
  for (const Case& c : cases) {
    for (const PlotterLanguage language : kLanguages) {
      SCOPED_TRACE(NameOf(language) + " " + c.name);
      for (const char* size : {"1.5", "", "5"}) {
        SymbolScale run;
        Written(c.before_in, c.before, run);
        EXPECT_EQ(Written(language, Symbol("7", size, {100, 100}), run), In(language, c.hpgl, c.dmpl))
            << "size \"" << size << "\"";
      }
    }
  }
}

TEST(PlotterWritersTest, CodesThatSelectNoDrawingWriteNothing) {
  const std::pair<const char*, const char*> codes[] = {{"3", "2.5"}, {"3", "3.0"}, {"5", "0"},
                                                       {"5", ""},    {"0", "1"},   {"12", "2"},
                                                       {"", "3"},    {"01", "1"}};
  for (const PlotterLanguage language : kLanguages) {
    for (const auto& [kind, size] : codes) {
      SCOPED_TRACE(NameOf(language) + " " + kind + "/" + size);
      EXPECT_EQ(Written(language,
                        [&](FeatureWriter& w) {
                          w.WellSymbolChosen(job_test::Selection(kind, size));
                          w.WellSymbol(job_test::Selection(kind, size), {1000, 2000});
                          w.PointMarker(job_test::Selection(kind, size), {1000, 2000});
                        }),
                "");
    }
  }
}

// Only points with both coordinates above zero are written, the first of
// them always a move.
TEST(PlotterWritersTest, ContourStartsWithAMoveToItsFirstUsablePoint) {
  struct Case {
    const char* name;
    std::vector<MapPoint> points;
    std::string hpgl;
    std::string dmpl;
  };
  const Case cases[] = {
      {"all usable",
       {{100, 200}, {110.5f, 210}, {120, 215.25f}},
       "PU100,200;PD110.5,210;PD120,215.25;",
       " U 100,200 D 110.5,210 D 120,215.25"},
      {"one point", {{100, 200}}, "PU100,200;", " U 100,200"},
      {"first on the axis", {{0, 200}, {110, 210}, {120, 220}}, "PU110,210;PD120,220;", " U 110,210 D 120,220"},
      {"unusable between",
       {{100, 200}, {-5, 210}, {110, 0}, {112, -1}, {120, 220}},
       "PU100,200;PD120,220;",
       " U 100,200 D 120,220"},
      {"none usable", {{0, 0}, {-1, 5}, {5, -1}}, "", ""},
      {"no point", {}, "", ""},
  };
  for (const Case& c : cases) {
    for (const PlotterLanguage language : kLanguages) {
      SCOPED_TRACE(NameOf(language) + " " + c.name);
      EXPECT_EQ(Written(language, [&](FeatureWriter& w) { w.Contour(c.points); }), In(language, c.hpgl, c.dmpl));
    }
  }
}

}  // namespace
}  // namespace carvelin
