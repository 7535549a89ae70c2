// Every record of every language is handed on whole before the writer
// returns: a run that ends while it waits for the tablet has each finished
// feature in its file.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/hpgl_writer.h"
#include "text/string_output.h"

namespace carvelin {
namespace {

// Holds what is written until it is flushed, as the output file does.
class HeldOutput : public TextOutput {
 public:
  void Write(std::string_view text) override { held_.Write(text); }
  void EndLine() override { held_.EndLine(); }
  int Column() const override { return held_.Column(); }
  void Flush() override { flushed_ = held_.text(); }

  // Text written since the last flush.
  std::string Unflushed() const { return held_.text().substr(flushed_.size()); }
  const std::string& flushed() const { return flushed_; }

 private:
  StringOutput held_;
  std::string flushed_;
};

SymbolSelection WellSymbol() {
  SymbolSelection selection;
  selection.size = "2";
  selection.kind = "3";
  selection.definition_name = "oil10.sym";
  selection.marker_size = "0.083";
  return selection;
}

SymbolSelection Marker() {
  SymbolSelection selection = WellSymbol();
  selection.kind = "8";
  selection.marker_code = "2";
  return selection;
}

struct Call {
  const char* name;
  std::function<void(FeatureWriter&)> make;
};

const std::vector<Call>& Calls() {
  static const std::vector<Call> calls = {
      {"header", [](FeatureWriter& w) { w.Header(); }},
      {"line segment", [](FeatureWriter& w) { w.LineSegment({1000, 2000}, {3000, 4000}); }},
      {"well symbol chosen", [](FeatureWriter& w) { w.WellSymbolChosen(WellSymbol()); }},
      {"well symbol", [](FeatureWriter& w) { w.WellSymbol(WellSymbol(), {1500, 2500}); }},
      {"point marker", [](FeatureWriter& w) { w.PointMarker(Marker(), {1500, 2500}); }},
      {"contour",
       [](FeatureWriter& w) {
         const std::vector<MapPoint> points = {{1000, 1000}, {1100, 1050}, {1200, 1020}};
         w.Contour(points);
       }},
      {"trailer", [](FeatureWriter& w) { w.Trailer(); }},
  };
  return calls;
}

TEST(FeatureWriterTest, EveryRecordIsFlushedBeforeTheCallReturns) {
  for (const char* language : {"ascii", "hpgl", "dmpl"}) {
    HeldOutput out;
    Ascgraph library(out);
    SymbolScale scale;
    std::unique_ptr<FeatureWriter> writer;
    if (std::string(language) == "ascii") writer = std::make_unique<AsciiGraphicsWriter>(out, library);
    if (std::string(language) == "hpgl") writer = std::make_unique<HpglWriter>(out, scale);
    if (std::string(language) == "dmpl") writer = std::make_unique<DmplWriter>(out, scale);
    for (const Call& call : Calls()) {
      SCOPED_TRACE(std::string(language) + " " + call.name);
      call.make(*writer);
      EXPECT_EQ(out.Unflushed(), "");
    }
    // Each language writes something for all but the calls it ignores.
    EXPECT_NE(out.flushed(), "");
  }
}

}  // namespace
}  // namespace carvelin
