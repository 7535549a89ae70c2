#pragma once

#include "catalogue/stroke_table.h"
#include "dmplsymb/dmplsymb.h"
#include "output/plotter_writer.h"
#include "text/line_writer.h"

namespace carvelin {

// DMPL jobs: blank-separated items on the file's one line. Records bring
// their own blanks and nothing is added between them, so a record that
// starts with a letter joins the last digit of the one before.
class DmplWriter : public PlotterWriter {
 public:
  DmplWriter(TextOutput& out, SymbolScale& scale) : PlotterWriter(out), drawer_(out, scale) {}

  void Header() override;
  void LineSegment(MapPoint first, MapPoint second) override;
  // The file's only line end.
  void Trailer() override;

 protected:
  void DrawSymbol(const SymbolSelection& selection, MapPoint at) override;
  void ContourMove(MapPoint point) override;
  void ContourDraw(MapPoint point) override;

 private:
  DmplSymbolDrawer drawer_;
};

}  // namespace carvelin
