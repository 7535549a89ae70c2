#include "gis/georeference.h"

#include <gdal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "gis/gis_error.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr std::size_t kFewestControlPoints = 3;
// Points nearer than this share of their spread to the line through the
// farthest pair make no plane: the fit would be a guess across it.
constexpr double kLeastOffsetOfSpread = 0.01;

bool TakeNumber(std::string_view& text, double& number, bool last) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || !std::isfinite(number)) return false;
  if (last) return stop == end;
  if (stop == end || *stop != ',') return false;
  text.remove_prefix(static_cast<std::size_t>(stop - text.data()) + 1);
  return true;
}

double Distance(Position a, Position b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether no point stands a hundredth of the points' spread off the line
// that fits them best: the axis along which they spread most, through
// their centre, from their covariance.
bool OnOneLine(const std::vector<Position>& points) {
  // Scaled to the largest coordinate, so that no square overflows.
  double scale = 0;
  for (const Position& p : points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
  if (scale == 0) return true;
  const double count = static_cast<double>(points.size());
  Position centre;
  for (const Position& p : points) {
    centre.x += p.x / scale / count;
    centre.y += p.y / scale / count;
  }
  double xx = 0, yy = 0, xy = 0;
  for (const Position& p : points) {
    const double dx = p.x / scale - centre.x, dy = p.y / scale - centre.y;
    xx += dx * dx;
    yy += dy * dy;
    xy += dx * dy;
  }
  const double axis = 0.5 * std::atan2(2 * xy, xx - yy);
  const double along_x = std::cos(axis), along_y = std::sin(axis);
  double lowest = 0, highest = 0, offset = 0;
  for (const Position& p : points) {
    const double dx = p.x / scale - centre.x, dy = p.y / scale - centre.y;
    const double along = dx * along_x + dy * along_y;
    lowest = std::min(lowest, along);
    highest = std::max(highest, along);
    offset = std::max(offset, std::fabs(dy * along_x - dx * along_y));
  }
  return offset < kLeastOffsetOfSpread * (highest - lowest) || highest == lowest;
}

void RefuseUnfit(const std::vector<ControlPoint>& points) {
  if (points.size() < kFewestControlPoints) {
    throw GisError("georeferencing needs three control points or more (--gcp X,Y,E,N), " +
                   std::to_string(points.size()) + " given");
  }
  std::vector<Position> tablet, map;
  for (const ControlPoint& point : points) {
    tablet.push_back(point.tablet);
    map.push_back(point.map);
  }
  if (OnOneLine(tablet)) throw GisError("the control points lie on one line on the tablet: they fix no transform");
  if (OnOneLine(map)) throw GisError("the control points lie on one line on the map: they fix no transform");
}

std::string Text(double value) { return NumberText::Trimmed(static_cast<float>(value)); }

}  // namespace

std::optional<ControlPoint> ParseControlPoint(std::string_view text) {
  ControlPoint point;
  if (TakeNumber(text, point.tablet.x, false) && TakeNumber(text, point.tablet.y, false) &&
      TakeNumber(text, point.map.x, false) && TakeNumber(text, point.map.y, true)) {
    return point;
  }
  return std::nullopt;
}

Georeference Georeference::Fit(const std::vector<ControlPoint>& points) {
  RefuseUnfit(points);
  std::vector<GDAL_GCP> gcps(points.size());
  GDALInitGCPs(static_cast<int>(gcps.size()), gcps.data());
  for (std::size_t i = 0; i < points.size(); ++i) {
    gcps[i].dfGCPPixel = points[i].tablet.x;
    gcps[i].dfGCPLine = points[i].tablet.y;
    gcps[i].dfGCPX = points[i].map.x;
    gcps[i].dfGCPY = points[i].map.y;
  }
  Georeference fit;
  // Not "approximate" in GDAL's sense is exact within a quarter pixel, and
  // fails on any real residual: the least-squares fit is the approximate one.
  const int fitted = GDALGCPsToGeoTransform(static_cast<int>(gcps.size()), gcps.data(),
                                            fit.transform_.data(), TRUE);
  GDALDeinitGCPs(static_cast<int>(gcps.size()), gcps.data());
  if (!fitted) throw GisError("GDAL could not fit a transform to the control points");
  double squares = 0;
  for (const ControlPoint& point : points) {
    const Position fitted_at = fit.Apply(point.tablet);
    const Residual residual{point.map.x - fitted_at.x, point.map.y - fitted_at.y,
                            Distance(point.map, fitted_at)};
    squares += residual.distance * residual.distance;
    fit.residuals_.push_back(residual);
  }
  fit.rms_ = std::sqrt(squares / static_cast<double>(points.size()));
  fit.RefuseInfinity();
  return fit;
}

// The report gives residuals in single precision, as every number.
void Georeference::RefuseInfinity() const {
  const bool finite = std::all_of(transform_.begin(), transform_.end(), [](double c) { return std::isfinite(c); }) &&
                      rms_ <= std::numeric_limits<float>::max();
  if (!finite) throw GisError("the control points lie too far out: their fit runs beyond finite numbers");
}

Position Georeference::Apply(Position tablet) const {
  Position map;
  std::array<double, 6> transform = transform_;
  GDALApplyGeoTransform(transform.data(), tablet.x, tablet.y, &map.x, &map.y);
  return map;
}

std::string ResidualReport(const Georeference& fit) {
  std::string report;
  for (std::size_t i = 0; i < fit.residuals().size(); ++i) {
    const Residual& residual = fit.residuals()[i];
    report += "control point " + std::to_string(i + 1) + ": residual " + Text(residual.distance) +
              " (east " + Text(residual.east) + ", north " + Text(residual.north) + ")\n";
  }
  report += "RMS residual " + Text(fit.rms()) + " in map units\n";
  return report;
}

}  // namespace carvelin
