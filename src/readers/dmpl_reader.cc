#include "readers/dmpl_reader.h"

#include "readers/plotter_text.h"

namespace carvelin {
namespace {

// The writer puts a blank after every command letter.
void BlankAfter(PlotterText& text, char letter) {
  if (text.Peek() != ' ') {
    text.Fail(std::string("expected a blank after ") + letter + ", found " + text.Found());
  }
}

}  // namespace

PlotterJob ReadDmpl(std::string_view bytes) {
  PlotterText text(bytes, kDmplHeader, kDmplTrailer, "DMPL");
  PenTracer pen;
  // The header leaves the pen up.
  bool pen_down = false;
  while (!text.AtEnd()) {
    if (text.Take(" ")) continue;
    if (text.Take("U")) {
      pen_down = false;
      pen.LiftPen();
      BlankAfter(text, 'U');
      continue;
    }
    if (text.Take("D")) {
      pen_down = true;
      BlankAfter(text, 'D');
      continue;
    }
    if (!text.AtNumber()) text.Fail("expected U, D or a point, found " + text.Found());
    const MapPoint point = text.Point();
    if (pen_down) {
      pen.DrawTo(point);
    } else {
      pen.MoveTo(point);
    }
    const char next = text.Peek();
    if (!text.AtEnd() && next != ' ' && next != 'U' && next != 'D') {
      text.Fail("expected a blank, U or D after the point, found " + text.Found());
    }
  }
  return {Language::kDmpl, pen.TakePaths()};
}

}  // namespace carvelin
