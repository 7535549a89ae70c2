#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/position.h"

namespace carvelin {

// A point known both on the tablet (inches, as the job's file has them)
// and on the map (the coordinate system's units).
struct ControlPoint {
  Position tablet;
  Position map;
};

// How a fit may bend the tablet onto the map: a similarity shifts, turns
// and scales alike in every direction; an affine transform also shears and
// scales each axis on its own; a projective one also tilts, as a sheet
// photographed at an angle; a second-order polynomial also bows, as a sheet
// that stretched unevenly.
enum class FitKind { kSimilarity, kAffine, kProjective, kPolynomial };

// Every kind, from the stiffest.
std::span<const FitKind> FitKinds();
// "similarity", "affine", "projective", "polynomial".
std::string_view FitKindName(FitKind kind);
// The kind of that name; nothing for another text.
std::optional<FitKind> FitKindNamed(std::string_view name);

// Control points that fix no transform of the kind asked, with the reason.
class FitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How far the fit puts a control point from where it is on the map: the
// given position less the fitted one.
struct Residual {
  double east = 0;
  double north = 0;
  double distance = 0;
};

// The transform of one kind from tablet inches to map coordinates that fits
// the control points best in the least-squares sense. The projective fit
// is the least squares of its linear form (each point's equations
// multiplied out by the transform's denominator), which an exact sheet
// meets exactly.
class Fit {
 public:
  // Throws FitError for fewer points than the kind needs, for points that
  // lie on one line on the tablet or on the map (or, for a polynomial, on
  // one conic on the tablet), or for a fit beyond finite numbers.
  static Fit Of(FitKind kind, const std::vector<ControlPoint>& points);

  FitKind kind() const { return kind_; }
  Position Apply(Position tablet) const;
  // Where `point` is on the map less where the fit puts it; a difference
  // within the rounding of the map's coordinates is none.
  Residual ResidualOf(const ControlPoint& point) const;
  const std::vector<Residual>& residuals() const { return residuals_; }
  // The root of the mean squared residual distance.
  double rms() const { return rms_; }

  // The tablet's and the map's points, moved to their centre and scaled to
  // their spread, so that the least squares work on numbers near 1.
  struct Scaling {
    Position centre;
    double scale = 1;
  };
  // The transform as it is worked out, for a page that applies it itself:
  // the tablet's point is scaled by tablet_scaling(), the coefficients
  // applied (similarity: a, b, e, f of (ax - by + e, bx + ay + f); affine
  // and polynomial: the easting's then the northing's of the terms 1, x,
  // y, and x², xy, y²; projective: the 3 by 3 matrix by rows), and the
  // result unscaled by map_scaling().
  const Scaling& tablet_scaling() const { return tablet_; }
  const Scaling& map_scaling() const { return map_; }
  const std::vector<double>& coefficients() const { return coefficients_; }

 private:

  Fit(FitKind kind, Scaling tablet, Scaling map, std::vector<double> coefficients)
      : kind_(kind), tablet_(tablet), map_(map), coefficients_(std::move(coefficients)) {}
  static Scaling ScalingOf(const std::vector<Position>& points);
  static std::vector<double> Coefficients(FitKind kind, const std::vector<Position>& tablet,
                                          const std::vector<Position>& map);
  Position ApplyScaled(Position tablet) const;
  void Measure(const std::vector<ControlPoint>& points);

  FitKind kind_;
  Scaling tablet_;
  Scaling map_;
  std::vector<double> coefficients_;
  std::vector<Residual> residuals_;
  double rms_ = 0;
};

// One line for each control point's residual, then the RMS.
std::string ResidualReport(const Fit& fit);

// A control point as the operator has it, used in the fit or not.
struct CalibrationPoint {
  ControlPoint point;
  bool enabled = true;
};

// What a kind of fit makes of a sheet's points: each point's residual
// (under the fit of the enabled ones, a point left out of it too) and its
// residual under the fit made without it (nothing when the others fix no
// transform), and the RMS of the enabled ones; or why the kind will not do.
struct Calibration {
  struct Row {
    Residual residual;
    std::optional<Residual> left_out;
  };

  FitKind kind;
  std::optional<Fit> fit;
  std::string refusal;  // why there is no fit; empty when there is
  std::vector<Row> rows;  // one for each point, with a fit
};

Calibration Calibrate(FitKind kind, const std::vector<CalibrationPoint>& points);

// The RMS of every kind of fit side by side, each kind's Calibration in
// the order of FitKinds().
std::vector<Calibration> CalibrateEveryKind(const std::vector<CalibrationPoint>& points);

}  // namespace carvelin
