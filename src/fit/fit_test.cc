#include "fit/fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace carvelin {
namespace {

using Transform = std::function<Position(Position)>;

// A transform of each kind, written out here as a sheet's maker would
// compute it, apart from the code under test.
struct KnownTransform {
  FitKind kind;
  Transform apply;
};

const std::vector<KnownTransform> kKnown = {
    // Turned by .05 radians, 609.6 m to the inch (1:24 000).
    {FitKind::kSimilarity,
     [](Position p) {
       const double a = 609.6 * std::cos(.05), b = 609.6 * std::sin(.05);
       return Position{633400 + a * p.x - b * p.y, 3567500 + b * p.x + a * p.y};
     }},
    {FitKind::kAffine,
     [](Position p) { return Position{500000 + 600 * p.x - 100 * p.y, 4000000 + 100 * p.x + 650 * p.y}; }},
    // A sheet photographed at a slant: it narrows as y grows.
    {FitKind::kProjective,
     [](Position p) {
       const double w = 1 + .01 * p.x + .02 * p.y;
       return Position{633400 + (609.6 * p.x + 20 * p.y) / w, 3567500 + (15 * p.x + 609.6 * p.y) / w};
     }},
    {FitKind::kPolynomial,
     [](Position p) {
       return Position{633400 + 609.6 * p.x + 3 * p.y + 2 * p.x * p.x - 1.5 * p.x * p.y + .5 * p.y * p.y,
                       3567500 - 4 * p.x + 609.6 * p.y + .25 * p.x * p.x + p.x * p.y - 2 * p.y * p.y};
     }},
};

// Nine points on a grid about the tablet's centre (6, 5): the middle one
// last.
std::vector<Position> Grid() {
  std::vector<Position> grid;
  for (const double x : {2.0, 6.0, 10.0}) {
    for (const double y : {1.0, 5.0, 9.0}) {
      if (x != 6 || y != 5) grid.push_back({x, y});
    }
  }
  grid.push_back({6, 5});
  return grid;
}

std::vector<CalibrationPoint> SheetOf(const Transform& transform) {
  std::vector<CalibrationPoint> points;
  for (const Position& at : Grid()) points.push_back({{at, transform(at)}, true});
  return points;
}

TEST(FitTest, EachKindRecoversItsExactTransform) {
  for (const KnownTransform& known : kKnown) {
    const Calibration calibration = Calibrate(known.kind, SheetOf(known.apply));
    const std::string kind(FitKindName(known.kind));
    ASSERT_TRUE(calibration.fit) << kind << ": " << calibration.refusal;
    EXPECT_NEAR(calibration.fit->rms(), 0, 1e-6) << kind;
    ASSERT_EQ(calibration.rows.size(), 9u) << kind;
    for (const Calibration::Row& row : calibration.rows) {
      EXPECT_NEAR(row.residual.distance, 0, 1e-6) << kind;
      ASSERT_TRUE(row.left_out) << kind;
      EXPECT_NEAR(row.left_out->distance, 0, 1e-6) << kind;
    }
    // Off the grid, and beyond it.
    for (const Position at : {Position{5.5, 4.25}, Position{14, -3}}) {
      const Position fitted = calibration.fit->Apply(at), expected = known.apply(at);
      EXPECT_NEAR(fitted.x, expected.x, 1e-6) << kind;
      EXPECT_NEAR(fitted.y, expected.y, 1e-6) << kind;
    }
  }
}

// The middle point of the grid moved by (3, -4), 5 long. The fit made
// without it is the exact transform, so its leave-one-out residual is the
// move itself, for every kind. For the similarity and the affine fit, the
// middle point's share of the fit (its leverage) on this grid, centred and
// even, is 1/9 for each coordinate: its residual is 8/9 of the move, each
// other point's -1/9 of it, and the RMS the root of (64/81 + 8/81) / 9.
TEST(FitTest, APointMovedShowsTheMoveWhenLeftOut) {
  const Position move{3, -4};
  for (const KnownTransform& known : kKnown) {
    std::vector<CalibrationPoint> points = SheetOf(known.apply);
    points.back().point.map.x += move.x;
    points.back().point.map.y += move.y;
    const std::string kind(FitKindName(known.kind));
    const Calibration calibration = Calibrate(known.kind, points);
    ASSERT_TRUE(calibration.fit) << kind << ": " << calibration.refusal;
    const Calibration::Row& moved = calibration.rows.back();
    ASSERT_TRUE(moved.left_out) << kind;
    EXPECT_NEAR(moved.left_out->east, 3, 1e-6) << kind;
    EXPECT_NEAR(moved.left_out->north, -4, 1e-6) << kind;
    EXPECT_NEAR(moved.left_out->distance, 5, 1e-6) << kind;
    if (known.kind == FitKind::kSimilarity || known.kind == FitKind::kAffine) {
      EXPECT_NEAR(moved.residual.east, 3 * 8 / 9.0, 1e-6) << kind;
      EXPECT_NEAR(moved.residual.north, -4 * 8 / 9.0, 1e-6) << kind;
      for (std::size_t i = 0; i + 1 < calibration.rows.size(); ++i) {
        EXPECT_NEAR(calibration.rows[i].residual.east, -3 / 9.0, 1e-6) << kind << " " << i;
        EXPECT_NEAR(calibration.rows[i].residual.north, 4 / 9.0, 1e-6) << kind << " " << i;
      }
      EXPECT_NEAR(calibration.fit->rms(), 5 * std::sqrt(72.0 / 81 / 9), 1e-6) << kind;
    }
    // Switched off, the point is measured against the exact fit of the
    // others: the move again, in both columns.
    points.back().enabled = false;
    const Calibration without = Calibrate(known.kind, points);
    ASSERT_TRUE(without.fit) << kind;
    EXPECT_NEAR(without.fit->rms(), 0, 1e-6) << kind;
    EXPECT_NEAR(without.rows.back().residual.east, 3, 1e-6) << kind;
    EXPECT_NEAR(without.rows.back().residual.north, -4, 1e-6) << kind;
    EXPECT_NEAR(without.rows.back().left_out->distance, 5, 1e-6) << kind;
  }
}

TEST(FitTest, EachKindRefusesTooFewAndDegeneratePoints) {
  struct Case {
    FitKind kind;
    std::vector<ControlPoint> points;
    std::string message;
  };
  const auto circle = [](int count) {
    std::vector<ControlPoint> points;
    for (int i = 0; i < count; ++i) {
      const double angle = 2 * M_PI * i / count;
      points.push_back({{5 + 4 * std::cos(angle), 5 + 4 * std::sin(angle)}, {1000.0 * i, 500.0 * i * i}});
    }
    return points;
  };
  const std::vector<Case> cases = {
      {FitKind::kSimilarity, {{{1, 1}, {0, 0}}},
       "a similarity fit needs two control points or more (--gcp X,Y,E,N), 1 given"},
      {FitKind::kSimilarity, {{{1, 1}, {0, 0}}, {{1, 1}, {5, 0}}},
       "the control points lie on one spot on the tablet: they fix no transform"},
      {FitKind::kSimilarity, {{{1, 1}, {500000, 0}}, {{2, 1}, {500000, 0}}},
       "the control points lie on one spot on the map: they fix no transform"},
      {FitKind::kAffine, {{{1, 1}, {0, 0}}, {{2, 1}, {5, 0}}},
       "georeferencing needs three control points or more (--gcp X,Y,E,N), 2 given"},
      {FitKind::kProjective, {{{0, 0}, {0, 0}}, {{1, 0}, {5, 0}}, {{0, 1}, {0, 5}}},
       "a projective fit needs four control points or more (--gcp X,Y,E,N), 3 given"},
      {FitKind::kProjective, {{{0, 0}, {0, 0}}, {{1, 1}, {5, 0}}, {{2, 2}, {0, 5}}, {{3, 3}, {5, 5}}},
       "the control points lie on one line on the tablet: they fix no transform"},
      // Three of the four on one line.
      {FitKind::kProjective, {{{0, 0}, {0, 0}}, {{1, 0}, {5, 0}}, {{2, 0}, {10, 0}}, {{0, 1}, {0, 5}}},
       "the control points fix no projective transform: too many of them lie on one line"},
      {FitKind::kPolynomial, circle(5), "a polynomial fit needs six control points or more (--gcp X,Y,E,N), 5 given"},
      {FitKind::kPolynomial, circle(8),
       "the control points lie on one conic on the tablet (a circle, an ellipse or two lines): "
       "they fix no second-order polynomial"},
  };
  for (const Case& c : cases) {
    try {
      Fit::Of(c.kind, c.points);
      ADD_FAILURE() << "fitted: " << c.message;
    } catch (const FitError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// The README's corners moved by (.3, -.4) times (X - 2)(Y - 2), a pattern
// that neither a similarity nor an affine transform can take up (see
// georeference_test.cc): both leave .5 at every point. Four points fix a
// projective transform exactly; a polynomial needs six.
TEST(FitTest, EveryKindsRmsSideBySide) {
  std::vector<CalibrationPoint> points;
  for (const Position at : {Position{1, 1}, Position{3, 1}, Position{1, 3}, Position{3, 3}}) {
    const double bend = (at.x - 2) * (at.y - 2);
    points.push_back({{at, {500000 + 600 * at.x - 100 * at.y + .3 * bend, 4000000 + 100 * at.x + 600 * at.y - .4 * bend}},
                      true});
  }
  const std::vector<Calibration> every = CalibrateEveryKind(points);
  ASSERT_EQ(every.size(), 4u);
  std::string table;
  for (const Calibration& calibration : every) {
    table += std::string(FitKindName(calibration.kind)) + ": " +
             (calibration.fit ? std::to_string(std::round(calibration.fit->rms() * 1e6) / 1e6) : calibration.refusal) +
             "\n";
  }
  EXPECT_EQ(table,
            "similarity: 0.500000\n"
            "affine: 0.500000\n"
            "projective: 0.000000\n"
            "polynomial: a polynomial fit needs six control points or more (--gcp X,Y,E,N), 4 given\n");
}

TEST(FitTest, KindsAreKnownByTheirNames) {
  for (const FitKind kind : FitKinds()) EXPECT_EQ(FitKindNamed(FitKindName(kind)), kind);
  EXPECT_EQ(FitKindNamed("Affine"), std::nullopt);
  EXPECT_EQ(FitKindNamed(""), std::nullopt);
}

}  // namespace
}  // namespace carvelin
