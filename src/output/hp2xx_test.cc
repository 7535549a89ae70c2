// Every HPGL text the writer can produce is read back by hp2xx, an HPGL
// reader: it must take every instruction (none ignored, no unexpected
// event) and report the coordinate range that the pen-down strokes span.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/hp2xx_log.h"
#include "output/hpgl_writer.h"
#include "testing/plotter_test_cases.h"
#include "testing/test_directory.h"
#include "testing/job_test_support.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

using Path = std::vector<MapPoint>;

// A feature of the job with what the reader should see of it: the paths
// drawn with the pen down and the number of instructions it takes.
struct Feature {
  std::function<void(FeatureWriter&)> write;
  std::vector<Path> drawn;
  int instructions;
};

Feature Line(MapPoint first, MapPoint second) {
  return {[=](FeatureWriter& w) { w.LineSegment(first, second); }, {{first, second}}, 2};
}

// `written` are the points the contour should keep.
Feature Contour(std::vector<MapPoint> captured, Path written) {
  const int instructions = static_cast<int>(written.size());
  std::vector<Path> drawn;
  if (written.size() > 1) drawn.push_back(written);
  return {[captured](FeatureWriter& w) { w.Contour(captured); }, drawn, instructions};
}

// Every point of a written-out drawing is drawn to or is the start of a
// stroke; each point and the closing pen-up is an instruction.
Feature Symbol(const plotter_test::WrittenOutSymbol& symbol) {
  static const std::regex point("P[UD](-?[0-9.]+),(-?[0-9.]+)");
  Path points;
  for (std::sregex_iterator at(symbol.hpgl.begin(), symbol.hpgl.end(), point), end; at != end; ++at) {
    points.push_back({std::stof((*at)[1]), std::stof((*at)[2])});
  }
  const int instructions = static_cast<int>(points.size()) + 1;
  return {[&symbol](FeatureWriter& w) { job_test::Place(w, symbol.kind, symbol.size, symbol.at); },
          {points},
          instructions};
}

struct Job {
  std::string name;
  std::vector<Feature> features;
};

// DF, PU, SP1, VS, LT before the features and SP after them.
constexpr int kHeaderAndTrailerInstructions = 6;

std::string Hpgl(const Job& job) {
  StringOutput out;
  SymbolScale scale;
  HpglWriter writer(out, scale);
  writer.Header();
  for (const Feature& feature : job.features) feature.write(writer);
  writer.Trailer();
  return out.text();
}

int Instructions(const Job& job) {
  int count = kHeaderAndTrailerInstructions;
  for (const Feature& feature : job.features) count += feature.instructions;
  return count;
}

// As hp2xx prints it; a job that draws nothing keeps its starting range.
std::string ExpectedRange(const Job& job) {
  float min_x = 1e10f;
  float min_y = 1e10f;
  float max_x = -1e10f;
  float max_y = -1e10f;
  for (const Feature& feature : job.features) {
    for (const Path& path : feature.drawn) {
      for (const MapPoint p : path) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
      }
    }
  }
  char text[128];
  std::snprintf(text, sizeof text, "(%g, %g) ... (%g, %g)", min_x, min_y, max_x, max_y);
  return text;
}

class Hp2xxTest : public testing::Test {
 protected:
  void ExpectReadCleanly(const Job& job) {
    SCOPED_TRACE(job.name);
    const std::string hpgl = Hpgl(job);
    const std::optional<std::string> diagnostics = Hp2xxLog(hpgl, dir_.path());
    if (!diagnostics) return;
    const std::string& log = *diagnostics;
    EXPECT_EQ(Hp2xxLogValue(log, "HPGL commands read: "), std::to_string(Instructions(job))) << hpgl;
    EXPECT_EQ(Hp2xxLogValue(log, "Coordinate range: "), ExpectedRange(job)) << hpgl;
    ExpectHp2xxTookEverything(log);
  }

  TemporaryDirectory dir_;
};

TEST_F(Hp2xxTest, HeaderTrailerLinesAndContours) {
  const Job jobs[] = {
      {"empty job", {}},
      {"lines",
       {Line({1000, 2000}, {1500, 2500}), Line({-3.5f, 4.25f}, {16512, 0.5f}),
        Line({1234.5f, 987.25f}, {10.25f, -30.5f})}},
      {"contours",
       {Contour({{100, 200}, {110.5f, 210}, {120, 215.25f}},
                {{100, 200}, {110.5f, 210}, {120, 215.25f}}),
        Contour({{0, 300}, {-1, 310}, {130, 320}, {140, 0}, {150, 330.5f}},
                {{130, 320}, {150, 330.5f}}),
        Contour({{50, 60}}, {{50, 60}}), Contour({{0, 0}, {-5, 5}}, {})}},
      {"one-point contour alone", {Contour({{50, 60}}, {{50, 60}})}},
  };
  for (const Job& job : jobs) ExpectReadCleanly(job);
}

TEST_F(Hp2xxTest, EveryWrittenOutDrawing) {
  for (const plotter_test::WrittenOutSymbol& symbol : plotter_test::WrittenOutSymbols()) {
    ExpectReadCleanly({plotter_test::CaseName(symbol.kind, symbol.size, symbol.at), {Symbol(symbol)}});
  }
}

// Symbols end in a pen-up that the next instruction's letters terminate.
TEST_F(Hp2xxTest, EverythingInOneJob) {
  Job job{"one job", {}};
  for (const plotter_test::WrittenOutSymbol& symbol : plotter_test::WrittenOutSymbols()) {
    const MapPoint at = symbol.at;
    job.features.push_back(Symbol(symbol));
    job.features.push_back(Symbol(symbol));
    job.features.push_back(Line({at.x, at.y}, {at.x + 100, at.y + 50}));
    job.features.push_back(Contour({{at.x + 1, at.y + 2}, {at.x + 3, at.y + 4}},
                                   {{at.x + 1, at.y + 2}, {at.x + 3, at.y + 4}}));
  }
  ExpectReadCleanly(job);
}

}  // namespace
}  // namespace carvelin
