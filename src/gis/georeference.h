#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gis/gis_features.h"

namespace carvelin {

// A point known both on the tablet (inches, as the job's file has them)
// and on the map (the coordinate system's units).
struct ControlPoint {
  Position tablet;
  Position map;
};

// "X,Y,E,N": four numbers; nothing when the text is not that.
std::optional<ControlPoint> ParseControlPoint(std::string_view text);

// The control points of a file: one X,Y,E,N a line, or the points file of
// QGIS's georeferencer, whose header names its columns: sourceX and sourceY
// are the tablet's (inches in the job's file), mapX and mapY the map's, and
// a row whose enable is 0 is left out. Blank lines and lines that begin
// with # are skipped. Throws GisError naming the line that will not do.
std::vector<ControlPoint> ParseControlPointFile(std::string_view text);

// How far the fit puts a control point from where it is on the map: the
// given position less the fitted one.
struct Residual {
  double east = 0;
  double north = 0;
  double distance = 0;
};

// The affine transform from tablet inches to map coordinates that fits the
// control points best in the least-squares sense, fitted by GDAL.
class Georeference {
 public:
  // Throws GisError for fewer than three points, for points that lie on
  // one line on the tablet or on the map, or when GDAL finds no fit in
  // finite numbers.
  static Georeference Fit(const std::vector<ControlPoint>& points);

  Position Apply(Position tablet) const;
  const std::vector<Residual>& residuals() const { return residuals_; }
  // The root of the mean squared residual distance.
  double rms() const { return rms_; }

 private:
  // A transform or a residual beyond finite numbers is no fit.
  void RefuseInfinity() const;

  std::array<double, 6> transform_{};
  std::vector<Residual> residuals_;
  double rms_ = 0;
};

// One line for each control point's residual, then the RMS.
std::string ResidualReport(const Georeference& fit);

}  // namespace carvelin
