/*
 * Appends HPGL instructions to the job's single line. Header, segment and trailer flush
 * themselves, while the symbol and contour hooks only append.
 */
#include "output/hpgl_writer.h"

namespace carvelin {

void HpglWriter::Header() {
  LineWriter(out_).Text("DF;PU;SP1;VS;LT;");
  out_.Flush();
}

void HpglWriter::LineSegment(MapPoint first, MapPoint second) {
  LineWriter(out_)
      .Text("PU")
      .Text(PlotterPointText(first))
      .Text(";PD")
      .Text(PlotterPointText(second))
      .Text(";");
  out_.Flush();
}

void HpglWriter::Trailer() {
  // The leading semicolon ends the bare PU a symbol leaves; after a segment it follows another
  // semicolon, giving ";;SP;".
  LineWriter(out_).Text(";SP;").End();
  out_.Flush();
}

void HpglWriter::DrawSymbol(const SymbolSelection& selection, MapPoint at) {
  drawer_.Draw(selection.kind, selection.size, at);
}

void HpglWriter::ContourMove(MapPoint point) {
  LineWriter(out_).Text("PU").Text(PlotterPointText(point)).Text(";");
}

void HpglWriter::ContourDraw(MapPoint point) {
  LineWriter(out_).Text("PD").Text(PlotterPointText(point)).Text(";");
}

}  // namespace carvelin
