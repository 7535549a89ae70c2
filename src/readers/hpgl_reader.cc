#include "readers/hpgl_reader.h"

#include "readers/plotter_text.h"

namespace carvelin {

PlotterJob ReadHpgl(std::string_view bytes) {
  PlotterText text(bytes, kHpglHeader, kHpglTrailer, "HPGL");
  PenTracer pen;
  while (!text.AtEnd()) {
    // Empty instructions are allowed, as where the trailer follows a record.
    if (text.Take(";")) continue;
    const bool draws = text.Take("PD");
    if (!draws && !text.Take("PU")) text.Fail("expected PU or PD, found " + text.Found());
    if (!text.AtNumber()) {
      if (draws) text.Fail("a pen-down without a point");
      // The pen-up that ends a symbol, ended by ";" or the next instruction.
      pen.LiftPen();
      continue;
    }
    const MapPoint point = text.Point();
    if (text.Peek() != ';') text.Fail("expected \";\" after the point, found " + text.Found());
    if (draws) {
      pen.DrawTo(point);
    } else {
      pen.MoveTo(point);
    }
  }
  return {Language::kHpgl, pen.TakePaths()};
}

}  // namespace carvelin
