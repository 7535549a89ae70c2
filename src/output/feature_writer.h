#pragma once

#include <span>

#include "catalogue/symbol_selection.h"
#include "geometry/map_point.h"

namespace carvelin {

// Whether a contour writes `point`: only points with x and y above zero.
inline bool IsWrittenInContour(MapPoint point) { return point.x > 0 && point.y > 0; }

// What a job writes into its output file, in the job's output language.
// Every call appends its whole text before it returns.
class FeatureWriter {
 public:
  virtual ~FeatureWriter() = default;
  // Right after the output-type menu: the language's header, if it has one.
  virtual void Header() = 0;
  // One digitized line segment.
  virtual void LineSegment(MapPoint first, MapPoint second) = 0;
  // A well symbol was chosen at the symbol menu (kinds "1" to "6" with a
  // size of "1" to "4"); ASCII graphics writes its definition block here.
  virtual void WellSymbolChosen(const SymbolSelection& selection) = 0;
  // One placed well symbol or point marker.
  virtual void WellSymbol(const SymbolSelection& selection, MapPoint at) = 0;
  virtual void PointMarker(const SymbolSelection& selection, MapPoint at) = 0;
  // One finished contour: every captured point in capture order. Points
  // that are not IsWrittenInContour are left out; a contour with no point
  // left writes nothing.
  virtual void Contour(std::span<const MapPoint> points) = 0;
  // The closing line of the job, with the file's line end.
  virtual void Trailer() = 0;
};

}  // namespace carvelin
