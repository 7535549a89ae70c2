#include "gis/georeference.h"

#include <gdal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "gis/gis_error.h"
#include "text/blanks.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr std::size_t kFewestControlPoints = 3;
// Points nearer than this share of their spread to the line through the
// farthest pair make no plane: the fit would be a guess across it.
constexpr double kLeastOffsetOfSpread = 0.01;

std::optional<double> Number(std::string_view text) {
  double number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(number)) return std::nullopt;
  return number;
}

// The texts between the commas of `line`, blanks around them kept.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos; line.remove_prefix(comma + 1)) {
    fields.push_back(line.substr(0, comma));
  }
  fields.push_back(line);
  return fields;
}

std::vector<std::string_view> TrimmedFields(std::string_view line) {
  std::vector<std::string_view> fields = Fields(line);
  for (std::string_view& field : fields) field = Trimmed(field);
  return fields;
}

// Where the values of a control point stand among a row's fields: X,Y,E,N
// unless a header says otherwise.
struct Columns {
  std::size_t source_x = 0, source_y = 1, map_x = 2, map_y = 3;
  std::size_t count = 4;
  std::optional<std::size_t> enable;
};

std::optional<ControlPoint> PointOf(const std::vector<std::string_view>& fields, const Columns& columns) {
  if (fields.size() != columns.count) return std::nullopt;
  const auto source_x = Number(fields[columns.source_x]), source_y = Number(fields[columns.source_y]),
             map_x = Number(fields[columns.map_x]), map_y = Number(fields[columns.map_y]);
  if (!source_x || !source_y || !map_x || !map_y) return std::nullopt;
  return ControlPoint{{*source_x, *source_y}, {*map_x, *map_y}};
}

[[noreturn]] void FailAtLine(std::size_t number, const std::string& reason) {
  throw GisError("line " + std::to_string(number) + ": " + reason);
}

// The columns that a QGIS points file's header, line `number`, names;
// throws GisError when it names one of them twice, which would leave the
// values in doubt.
std::optional<Columns> HeaderColumns(const std::vector<std::string_view>& names, std::size_t number) {
  const auto find = [&](std::string_view name) -> std::optional<std::size_t> {
    const auto first = std::find(names.begin(), names.end(), name);
    if (first == names.end()) return std::nullopt;
    if (std::find(first + 1, names.end(), name) != names.end()) {
      FailAtLine(number, "the header names the column " + std::string(name) + " twice");
    }
    return static_cast<std::size_t>(first - names.begin());
  };
  const auto source_x = find("sourceX"), source_y = find("sourceY"), map_x = find("mapX"), map_y = find("mapY");
  const auto enable = find("enable");
  if (!source_x || !source_y || !map_x || !map_y) return std::nullopt;
  return Columns{*source_x, *source_y, *map_x, *map_y, names.size(), enable};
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

std::optional<ControlPoint> ParseControlPoint(std::string_view text) { return PointOf(Fields(text), Columns{}); }

std::vector<ControlPoint> ParseControlPointFile(std::string_view text) {
  std::vector<ControlPoint> points;
  std::optional<Columns> header;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> fields = TrimmedFields(line);
    if (points.empty() && !header && !Number(fields.front())) {
      header = HeaderColumns(fields, number);
      if (!header) FailAtLine(number, "a header of control points names the columns mapX, mapY, sourceX and sourceY");
      continue;
    }
    const std::optional<ControlPoint> point = PointOf(fields, header.value_or(Columns{}));
    if (!point) {
      FailAtLine(number, header ? "expected a row of " + std::to_string(header->count) +
                                      " fields with numbers in mapX, mapY, sourceX and sourceY"
                                : "a control point is X,Y,E,N: four numbers apart by commas");
    }
    if (header && header->enable && Number(fields[*header->enable]) == 0.0) continue;
    points.push_back(*point);
  }
  return points;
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
