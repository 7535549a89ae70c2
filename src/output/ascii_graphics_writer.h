#pragma once

#include <span>

#include "ascgraph/ascgraph.h"
#include "output/feature_writer.h"
#include "text/line_writer.h"

namespace carvelin {

// ASCII graphics jobs: one keyword line and its data lines per feature,
// coordinates in inches, and the well symbols' definition blocks from the
// library. The file has no header; "EOF" ends it.
class AsciiGraphicsWriter : public FeatureWriter {
 public:
  AsciiGraphicsWriter(TextOutput& out, Ascgraph& library) : out_(out), library_(library) {}

  void Header() override {}
  void LineSegment(MapPoint first, MapPoint second) override;
  void WellSymbolChosen(const SymbolSelection& selection) override;
  void WellSymbol(const SymbolSelection& selection, MapPoint at) override;
  void PointMarker(const SymbolSelection& selection, MapPoint at) override;
  // A poly record of the usable points only (x and y above zero), so that
  // its count and numbering agree with the vertex lines that follow.
  void Contour(std::span<const MapPoint> points) override;
  void Trailer() override;

 private:
  TextOutput& out_;
  Ascgraph& library_;
};

}  // namespace carvelin
