#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "fit/points_file.h"

namespace carvelin {
namespace {

// Control points round a ten-inch circle on the tablet, placed on a map in
// UTM metres: the fit, with its check that they span a plane, grows with
// their number alone.
std::vector<ControlPoint> PointsRoundACircle(std::size_t count) {
  std::vector<ControlPoint> points;
  for (std::size_t i = 0; i < count; ++i) {
    const double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
    const Position tablet{5 + 5 * std::cos(angle), 5 + 5 * std::sin(angle)};
    points.push_back({tablet, {633400 + 609.6 * tablet.x, 3567500 + 609.6 * tablet.y}});
  }
  return points;
}

void BM_FitControlPoints(benchmark::State& state) {
  const std::vector<ControlPoint> points = PointsRoundACircle(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(Fit::Of(FitKind::kAffine, points).rms());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FitControlPoints)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace carvelin
