#include "output/plotter_writer.h"

namespace carvelin {

void PlotterWriter::Contour(std::span<const MapPoint> points) {
  bool pen_placed = false;
  for (const MapPoint point : points) {
    if (!IsWrittenInContour(point)) continue;
    if (pen_placed) {
      ContourDraw(point);
    } else {
      ContourMove(point);
      pen_placed = true;
    }
  }
  out_.Flush();
}

void PlotterWriter::DrawPath(std::span<const MapPoint> points) {
  if (points.empty()) return;
  ContourMove(points.front());
  for (const MapPoint point : points.subspan(1)) ContourDraw(point);
}

}  // namespace carvelin
