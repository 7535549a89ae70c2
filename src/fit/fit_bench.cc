#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fit/fit.h"

namespace carvelin {
namespace {

// What the page redraws when a point or the fit changes: every kind's fit
// of a sheet's points, each point's residual and its residual left out.
// Fifty points on a grid, digitized to a hundredth of an inch.
void BM_CalibrateEveryKind(benchmark::State& state) {
  std::vector<CalibrationPoint> points;
  for (int i = 0; i < state.range(0); ++i) {
    const Position tablet{1 + i % 10 + .01 * std::sin(i), 1 + i / 10 + .01 * std::cos(i)};
    points.push_back({{tablet, {633400 + 609.6 * (i % 10), 3567500 + 609.6 * (i / 10)}}, true});
  }
  for (auto _ : state) benchmark::DoNotOptimize(CalibrateEveryKind(points).size());
}
BENCHMARK(BM_CalibrateEveryKind)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
