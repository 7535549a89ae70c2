#pragma once

#include "catalogue/stroke_table.h"
#include "hpglsymb/hpglsymb.h"
#include "output/plotter_writer.h"
#include "text/line_writer.h"

namespace carvelin {

// HPGL jobs: instructions back to back on the file's one line, coordinates
// in tablet counts taken as plotter units.
class HpglWriter : public PlotterWriter {
 public:
  HpglWriter(TextOutput& out, SymbolScale& scale) : PlotterWriter(out), drawer_(out, scale) {}

  void Header() override;
  void LineSegment(MapPoint first, MapPoint second) override;
  // The file's only line end.
  void Trailer() override;

 protected:
  void DrawSymbol(const SymbolSelection& selection, MapPoint at) override;
  void ContourMove(MapPoint point) override;
  void ContourDraw(MapPoint point) override;

 private:
  HpglSymbolDrawer drawer_;
};

}  // namespace carvelin
