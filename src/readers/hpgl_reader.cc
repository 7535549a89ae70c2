#include "readers/hpgl_reader.h"

#include "readers/plotter_text.h"

namespace carvelin {
namespace {

class HpglItems final : public PlotterReader {
 public:
  HpglItems() : PlotterReader({"HPGL", kHpglHeader, kHpglTrailer}) {}

 private:
  void ReadItem(PlotterText& text, PenTracer& pen, const FeatureSink& sink) override {
    // Empty instructions are allowed, as after the ";PU;" that ends a symbol.
    if (text.Take(";")) return;
    text.RefuseLineEnd(frame());
    const bool draws = text.Take("PD");
    if (!draws && !text.Take("PU")) text.Fail("expected PU or PD, found " + text.Found());
    if (!text.AtNumber()) {
      if (draws) text.Fail("a pen-down without a point");
      // The pen-up that ends a symbol, ended by ";" or the next instruction.
      pen.LiftPen(sink);
      return;
    }
    const MapPoint point = text.Point();
    if (!text.Take(";")) text.Fail("expected \";\" after the point, found " + text.Found());
    if (draws) {
      pen.DrawTo(point);
    } else {
      pen.MoveTo(point, sink);
    }
  }
};

}  // namespace

std::unique_ptr<LanguageReader> HpglReader() { return std::make_unique<HpglItems>(); }

}  // namespace carvelin
