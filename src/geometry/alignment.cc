#include "geometry/alignment.h"

#include <cmath>

namespace carvelin {
namespace {

// The program has always turned points with this rounded quarter turn, not
// with pi/2, and files digitized before carry the small difference it makes.
constexpr float kQuarterTurn = 1.5708f;

// The direction of (dx, dy) seen from the origin, less alpha.
float TurnedDirection(float dx, float dy, float alpha) {
  const double a = alpha;
  if (dy > 0) return static_cast<float>(std::atan(static_cast<double>(-dx) / dy) + kQuarterTurn - a);
  if (dy < 0 && dx > 0) return static_cast<float>(std::atan(static_cast<double>(dy) / dx) - a);
  if (dy < 0) return static_cast<float>(std::atan(static_cast<double>(-dx) / dy) - kQuarterTurn - a);
  if (dx < 0) return static_cast<float>(2.0 * kQuarterTurn - a);
  return static_cast<float>(-a);
}

}  // namespace

Alignment AlignmentOf(float x1, float y1, float x2, float y2) {
  const float alpha = static_cast<float>(std::atan(static_cast<double>(y2 - y1) / (x2 - x1)));
  return {x1, y1, x2, y2, alpha};
}

MapPoint MapTransform(const Alignment& alignment, float x, float y) {
  const float dx = x - alignment.x1;
  const float dy = y - alignment.y1;
  const float theta = TurnedDirection(dx, dy, alignment.alpha);
  const float r = static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  return {static_cast<float>(alignment.x1 + static_cast<double>(r) * std::cos(static_cast<double>(theta))),
          static_cast<float>(alignment.y1 + static_cast<double>(r) * std::sin(static_cast<double>(theta)))};
}

}  // namespace carvelin
