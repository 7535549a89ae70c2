#include "readers/dmpl_reader.h"

#include "readers/plotter_text.h"

namespace carvelin {
namespace {

class DmplItems final : public PlotterReader {
 public:
  DmplItems() : PlotterReader({"DMPL", kDmplHeader, kDmplTrailer}) {}

 private:
  void ReadItem(PlotterText& text, PenTracer& pen, const FeatureSink& sink) override {
    if (text.Take(" ")) return;
    text.RefuseLineEnd(frame());
    if (text.Take("U")) {
      BlankAfter(text, 'U');
      pen_down_ = false;
      pen.LiftPen(sink);
      return;
    }
    if (text.Take("D")) {
      BlankAfter(text, 'D');
      pen_down_ = true;
      return;
    }
    if (!text.AtNumber()) text.Fail("expected U, D or a point, found " + text.Found());
    const MapPoint point = text.Point();
    const char next = text.Peek();
    if (next != ' ' && next != 'U' && next != 'D') {
      text.Fail("expected a blank, U or D after the point, found " + text.Found());
    }
    if (pen_down_) {
      pen.DrawTo(point);
    } else {
      pen.MoveTo(point, sink);
    }
  }

  // The writer puts a blank after every command letter.
  static void BlankAfter(PlotterText& text, char letter) {
    if (text.Peek() != ' ') {
      text.Fail(std::string("expected a blank after ") + letter + ", found " + text.Found());
    }
  }

  // The header leaves the pen up.
  bool pen_down_ = false;
};

}  // namespace

std::unique_ptr<LanguageReader> DmplReader() { return std::make_unique<DmplItems>(); }

}  // namespace carvelin
