#include "fit/fit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr std::array<FitKind, 4> kKinds = {FitKind::kSimilarity, FitKind::kAffine, FitKind::kProjective,
                                           FitKind::kPolynomial};
// Points nearer than this share of their spread to the line through the
// farthest pair make no plane: the fit would be a guess across it.
constexpr double kLeastOffsetOfSpread = 0.01;
// A least-squares system whose columns are independent to less than this
// share, in coordinates scaled to 1, has no one solution: the points do not
// fix the transform.
constexpr double kLeastIndependence = 1e-9;
// How many units in the last place of the map's coordinates the fit's
// rounding comes to at most.
constexpr double kRoundingPlaces = 64;

struct KindNeeds {
  std::size_t fewest;
  const char* fewest_text;
};

KindNeeds NeedsOf(FitKind kind) {
  switch (kind) {
    case FitKind::kSimilarity: return {2, "two"};
    case FitKind::kAffine: return {3, "three"};
    case FitKind::kProjective: return {4, "four"};
    case FitKind::kPolynomial: return {6, "six"};
  }
  return {};
}

using Matrix = Eigen::MatrixXd;
using Vector = Eigen::VectorXd;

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

// Whether the points stand on one spot, to the precision of their
// coordinates.
bool OnOneSpot(const std::vector<Position>& points) {
  double largest = 0, spread = 0;
  for (const Position& p : points) {
    largest = std::max({largest, std::fabs(p.x), std::fabs(p.y)});
    spread = std::max({spread, std::fabs(p.x - points.front().x), std::fabs(p.y - points.front().y)});
  }
  return spread <= largest * std::numeric_limits<double>::epsilon() * 16;
}

void RefuseUnfit(FitKind kind, const std::vector<Position>& tablet, const std::vector<Position>& map) {
  const KindNeeds needs = NeedsOf(kind);
  if (tablet.size() < needs.fewest) {
    const std::string what =
        kind == FitKind::kAffine ? "georeferencing" : "a " + std::string(FitKindName(kind)) + " fit";
    throw FitError(what + " needs " + needs.fewest_text + " control points or more (--gcp X,Y,E,N), " +
                   std::to_string(tablet.size()) + " given");
  }
  if (kind == FitKind::kSimilarity) {
    if (OnOneSpot(tablet)) throw FitError("the control points lie on one spot on the tablet: they fix no transform");
    if (OnOneSpot(map)) throw FitError("the control points lie on one spot on the map: they fix no transform");
    return;
  }
  if (OnOneLine(tablet)) throw FitError("the control points lie on one line on the tablet: they fix no transform");
  if (OnOneLine(map)) throw FitError("the control points lie on one line on the map: they fix no transform");
}

// The least-squares solution of `system` x = `values`, refusing a system
// whose columns the points do not fix with `refusal`.
Vector Solve(const Matrix& system, const Vector& values, const char* refusal) {
  Eigen::ColPivHouseholderQR<Matrix> qr(system);
  qr.setThreshold(kLeastIndependence);
  if (qr.rank() < system.cols()) throw FitError(refusal);
  return qr.solve(values);
}

// Two equations a point, its easting's then its northing's, in
// coefficients that both share: e = a u - b v + c, n = b u + a v + d.
std::vector<double> SimilarityOf(const std::vector<Position>& tablet, const std::vector<Position>& map) {
  const Eigen::Index count = static_cast<Eigen::Index>(tablet.size());
  Matrix system(2 * count, 4);
  Vector values(2 * count);
  for (Eigen::Index i = 0; i < count; ++i) {
    const Position t = tablet[static_cast<std::size_t>(i)], m = map[static_cast<std::size_t>(i)];
    system.row(2 * i) << t.x, -t.y, 1, 0;
    system.row(2 * i + 1) << t.y, t.x, 0, 1;
    values(2 * i) = m.x;
    values(2 * i + 1) = m.y;
  }
  const Vector solution = Solve(system, values, "the control points fix no similarity");
  return {solution.data(), solution.data() + solution.size()};
}

// The terms of a point in the affine fit (1, u, v) or the polynomial one
// (1, u, v, u², uv, v²).
Eigen::RowVectorXd Terms(FitKind kind, Position p) {
  if (kind == FitKind::kAffine) return Eigen::RowVector3d(1, p.x, p.y);
  Eigen::RowVectorXd terms(6);
  terms << 1, p.x, p.y, p.x * p.x, p.x * p.y, p.y * p.y;
  return terms;
}

// The easting's coefficients of the terms, then the northing's.
std::vector<double> PolynomialOf(FitKind kind, const std::vector<Position>& tablet,
                                 const std::vector<Position>& map) {
  const Eigen::Index count = static_cast<Eigen::Index>(tablet.size());
  const Eigen::Index terms = Terms(kind, {}).size();
  Matrix system(count, terms);
  Matrix values(count, 2);
  for (Eigen::Index i = 0; i < count; ++i) {
    system.row(i) = Terms(kind, tablet[static_cast<std::size_t>(i)]);
    values(i, 0) = map[static_cast<std::size_t>(i)].x;
    values(i, 1) = map[static_cast<std::size_t>(i)].y;
  }
  Eigen::ColPivHouseholderQR<Matrix> qr(system);
  qr.setThreshold(kLeastIndependence);
  if (qr.rank() < terms) {
    throw FitError("the control points lie on one conic on the tablet (a circle, an ellipse or two lines): "
                   "they fix no second-order polynomial");
  }
  const Matrix solution = qr.solve(values);
  std::vector<double> coefficients(solution.col(0).begin(), solution.col(0).end());
  coefficients.insert(coefficients.end(), solution.col(1).begin(), solution.col(1).end());
  return coefficients;
}

// e = (h0 u + h1 v + h2) / (h6 u + h7 v + h8), n likewise with h3, h4, h5:
// multiplied out, two equations a point that are linear in h, whose
// least-squares solution of length 1 is the right singular vector of the
// smallest singular value. A second singular value as small leaves more
// than one transform.
std::vector<double> ProjectiveOf(const std::vector<Position>& tablet, const std::vector<Position>& map) {
  const Eigen::Index count = static_cast<Eigen::Index>(tablet.size());
  Matrix system(2 * count, 9);
  for (Eigen::Index i = 0; i < count; ++i) {
    const Position t = tablet[static_cast<std::size_t>(i)], m = map[static_cast<std::size_t>(i)];
    system.row(2 * i) << t.x, t.y, 1, 0, 0, 0, -m.x * t.x, -m.x * t.y, -m.x;
    system.row(2 * i + 1) << 0, 0, 0, t.x, t.y, 1, -m.y * t.x, -m.y * t.y, -m.y;
  }
  const Eigen::JacobiSVD<Matrix> svd(system, Eigen::ComputeFullV);
  const Vector& values = svd.singularValues();
  if (values(7) <= kLeastIndependence * values(0)) {
    throw FitError("the control points fix no projective transform: too many of them lie on one line");
  }
  const Vector solution = svd.matrixV().col(8);
  return {solution.data(), solution.data() + solution.size()};
}

[[noreturn]] void FailBeyondFiniteNumbers() {
  throw FitError("the control points lie too far out: their fit runs beyond finite numbers");
}

// A map that spans more than half of what a double holds: the differences
// between its points and their fitted places, which the fit and its
// residuals are made of, could run beyond finite numbers.
void RefuseExtentBeyondHalf(const std::vector<Position>& map) {
  Position lowest = map.front(), highest = map.front();
  for (const Position& p : map) {
    lowest = {std::min(lowest.x, p.x), std::min(lowest.y, p.y)};
    highest = {std::max(highest.x, p.x), std::max(highest.y, p.y)};
  }
  if (!std::isfinite(2 * (highest.x - lowest.x)) || !std::isfinite(2 * (highest.y - lowest.y))) {
    FailBeyondFiniteNumbers();
  }
}

std::string Text(double value) { return NumberText::Trimmed(static_cast<float>(value)); }

}  // namespace

std::span<const FitKind> FitKinds() { return kKinds; }

std::string_view FitKindName(FitKind kind) {
  switch (kind) {
    case FitKind::kSimilarity: return "similarity";
    case FitKind::kAffine: return "affine";
    case FitKind::kProjective: return "projective";
    case FitKind::kPolynomial: return "polynomial";
  }
  return "";
}

std::optional<FitKind> FitKindNamed(std::string_view name) {
  for (const FitKind kind : kKinds) {
    if (FitKindName(kind) == name) return kind;
  }
  return std::nullopt;
}

Fit::Scaling Fit::ScalingOf(const std::vector<Position>& points) {
  Scaling scaling;
  const double count = static_cast<double>(points.size());
  for (const Position& p : points) {
    scaling.centre.x += p.x / count;
    scaling.centre.y += p.y / count;
  }
  double spread = 0;
  for (const Position& p : points) {
    spread = std::max({spread, std::fabs(p.x - scaling.centre.x), std::fabs(p.y - scaling.centre.y)});
  }
  if (spread > 0) scaling.scale = spread;
  return scaling;
}

std::vector<double> Fit::Coefficients(FitKind kind, const std::vector<Position>& tablet,
                                      const std::vector<Position>& map) {
  switch (kind) {
    case FitKind::kSimilarity: return SimilarityOf(tablet, map);
    case FitKind::kProjective: return ProjectiveOf(tablet, map);
    case FitKind::kAffine:
    case FitKind::kPolynomial: break;
  }
  return PolynomialOf(kind, tablet, map);
}

Fit Fit::Of(FitKind kind, const std::vector<ControlPoint>& points) {
  std::vector<Position> tablet, map;
  for (const ControlPoint& point : points) {
    tablet.push_back(point.tablet);
    map.push_back(point.map);
  }
  RefuseUnfit(kind, tablet, map);
  RefuseExtentBeyondHalf(map);
  const Scaling tablet_scaling = ScalingOf(tablet), map_scaling = ScalingOf(map);
  const auto scaled = [](std::vector<Position>& positions, Scaling scaling) {
    for (Position& p : positions) {
      p = {(p.x - scaling.centre.x) / scaling.scale, (p.y - scaling.centre.y) / scaling.scale};
    }
  };
  scaled(tablet, tablet_scaling);
  scaled(map, map_scaling);
  Fit fit(kind, tablet_scaling, map_scaling, Coefficients(kind, tablet, map));
  if (!std::all_of(fit.coefficients_.begin(), fit.coefficients_.end(), [](double c) { return std::isfinite(c); })) {
    FailBeyondFiniteNumbers();
  }
  fit.Measure(points);
  return fit;
}

void Fit::Measure(const std::vector<ControlPoint>& points) {
  double squares = 0;
  for (const ControlPoint& point : points) {
    residuals_.push_back(ResidualOf(point));
    squares += residuals_.back().distance * residuals_.back().distance;
  }
  rms_ = std::sqrt(squares / static_cast<double>(points.size()));
  // The report gives residuals in single precision, as every number.
  if (!(rms_ <= std::numeric_limits<float>::max())) FailBeyondFiniteNumbers();
}

Position Fit::ApplyScaled(Position t) const {
  const std::vector<double>& c = coefficients_;
  switch (kind_) {
    case FitKind::kSimilarity: return {c[0] * t.x - c[1] * t.y + c[2], c[1] * t.x + c[0] * t.y + c[3]};
    case FitKind::kProjective: {
      const double denominator = c[6] * t.x + c[7] * t.y + c[8];
      return {(c[0] * t.x + c[1] * t.y + c[2]) / denominator, (c[3] * t.x + c[4] * t.y + c[5]) / denominator};
    }
    case FitKind::kAffine:
    case FitKind::kPolynomial: break;
  }
  const Eigen::RowVectorXd terms = Terms(kind_, t);
  const Eigen::Map<const Vector> east(c.data(), terms.size()), north(c.data() + terms.size(), terms.size());
  return {terms.dot(east), terms.dot(north)};
}

Position Fit::Apply(Position tablet) const {
  const Position scaled = ApplyScaled(
      {(tablet.x - tablet_.centre.x) / tablet_.scale, (tablet.y - tablet_.centre.y) / tablet_.scale});
  return {scaled.x * map_.scale + map_.centre.x, scaled.y * map_.scale + map_.centre.y};
}

Residual Fit::ResidualOf(const ControlPoint& point) const {
  // The fit works to a few units in the last place of the map's largest
  // numbers; a residual below that is its rounding, which a map far out
  // would have print as a large number.
  const double rounding = kRoundingPlaces * std::numeric_limits<double>::epsilon() *
                          (map_.scale + std::max(std::fabs(map_.centre.x), std::fabs(map_.centre.y)));
  const Position fitted = Apply(point.tablet);
  const auto beyond_rounding = [rounding](double difference) {
    return std::fabs(difference) <= rounding ? 0 : difference;
  };
  const double east = beyond_rounding(point.map.x - fitted.x), north = beyond_rounding(point.map.y - fitted.y);
  return {east, north, std::hypot(east, north)};
}

std::string ResidualReport(const Fit& fit) {
  std::string report;
  for (std::size_t i = 0; i < fit.residuals().size(); ++i) {
    const Residual& residual = fit.residuals()[i];
    report += "control point " + std::to_string(i + 1) + ": residual " + Text(residual.distance) + " (east " +
              Text(residual.east) + ", north " + Text(residual.north) + ")\n";
  }
  report += "RMS residual " + Text(fit.rms()) + " in map units\n";
  return report;
}

Calibration Calibrate(FitKind kind, const std::vector<CalibrationPoint>& points) {
  const auto enabled_except = [&](std::optional<std::size_t> left_out) {
    std::vector<ControlPoint> enabled;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (points[i].enabled && i != left_out) enabled.push_back(points[i].point);
    }
    return enabled;
  };
  Calibration calibration{kind, std::nullopt, "", {}};
  try {
    calibration.fit = Fit::Of(kind, enabled_except(std::nullopt));
  } catch (const FitError& error) {
    calibration.refusal = error.what();
    return calibration;
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    Calibration::Row row{calibration.fit->ResidualOf(points[i].point), std::nullopt};
    if (!points[i].enabled) {
      row.left_out = row.residual;
    } else {
      try {
        row.left_out = Fit::Of(kind, enabled_except(i)).ResidualOf(points[i].point);
      } catch (const FitError&) {
        // The others alone fix no transform: the point cannot be checked.
      }
    }
    calibration.rows.push_back(row);
  }
  return calibration;
}

std::vector<Calibration> CalibrateEveryKind(const std::vector<CalibrationPoint>& points) {
  std::vector<Calibration> calibrations;
  for (const FitKind kind : kKinds) calibrations.push_back(Calibrate(kind, points));
  return calibrations;
}

}  // namespace carvelin
