#pragma once

#include <span>

#include "catalogue/symbol_selection.h"
#include "geometry/map_point.h"
#include "output/feature_writer.h"
#include "text/line_writer.h"

namespace carvelin {

// What the HPGL and DMPL writers share: symbols of both classes go to the
// language's symbol drawer, nothing is written when a well symbol is chosen,
// and a contour is one pen-up move and pen-down draws through its points.
class PlotterWriter : public FeatureWriter {
 public:
  explicit PlotterWriter(TextOutput& out) : out_(out) {}

  void WellSymbolChosen(const SymbolSelection&) override {}
  void WellSymbol(const SymbolSelection& selection, MapPoint at) override {
    DrawSymbol(selection, at);
    out_.Flush();
  }
  void PointMarker(const SymbolSelection& selection, MapPoint at) override {
    DrawSymbol(selection, at);
    out_.Flush();
  }
  // Only points with both coordinates above zero are written, and the
  // first of them is always the move, so the contour never starts with a
  // draw from wherever the pen stood.
  void Contour(std::span<const MapPoint> points) override;
  // A path exactly as given, whatever the signs of its points: a move to
  // its first point and draws through the others. For the pen paths of a
  // plotter file written again.
  void DrawPath(std::span<const MapPoint> points);

 protected:
  // Every record ends with a flush, so that it is in the file before the
  // program reads the tablet again.
  TextOutput& out_;

  virtual void DrawSymbol(const SymbolSelection& selection, MapPoint at) = 0;
  virtual void ContourMove(MapPoint point) = 0;
  virtual void ContourDraw(MapPoint point) = 0;
};

}  // namespace carvelin
