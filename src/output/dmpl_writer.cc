/*
 * Formats DMPL records, with U before a point reached pen up and D before one drawn to; symbols go
 * to the drawer. Only the trailer ends the line.
 */
#include "output/dmpl_writer.h"

namespace carvelin {

void DmplWriter::Header() {
  LineWriter(out_).Text(";: ETO3 U H A EC1 P1 LO ");
  out_.Flush();
}

void DmplWriter::LineSegment(MapPoint first, MapPoint second) {
  LineWriter(out_)
      .Text("U ")
      .Text(PlotterPointText(first))
      .Text(" D ")
      .Text(PlotterPointText(second))
      .Text(" ");
  out_.Flush();
}

void DmplWriter::Trailer() {
  LineWriter(out_).Text("U P0").End();
  out_.Flush();
}

void DmplWriter::DrawSymbol(const SymbolSelection& selection, MapPoint at) {
  drawer_.Draw(selection.kind, selection.size, at);
}

// The blank comes first and none follows, so whatever is written next joins the last digit.
void DmplWriter::ContourMove(MapPoint point) {
  LineWriter(out_).Text(" U ").Text(PlotterPointText(point));
}

void DmplWriter::ContourDraw(MapPoint point) {
  LineWriter(out_).Text(" D ").Text(PlotterPointText(point));
}

}  // namespace carvelin
