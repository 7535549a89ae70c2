// The checks of a large contour map: findings of a job of 100,000 contours
// that wind across the whole map side by side, each of 40 vertices, every
// hundredth crossing its neighbour and stopping short of the edge.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "checks/job_check.h"

namespace carvelin {
namespace {

std::vector<JobFeature> ContourMap(int contours) {
  constexpr int kVertices = 40;
  constexpr float kSpacing = .002f;
  std::vector<JobFeature> features = {LineRecord{{1, 1}, {21, 1 + kSpacing * static_cast<float>(contours)}}};
  for (int c = 0; c < contours; ++c) {
    PolyRecord contour;
    const bool faulty = c % 100 == 99;
    for (int v = 0; v < kVertices; ++v) {
      const float x = 1 + 20 * static_cast<float>(v) / (kVertices - 1) - (faulty && v == kVertices - 1 ? 1 : 0);
      // Winding by less than half the spacing: neighbours never meet.
      const float wind = .0008f * std::sin(static_cast<float>(v));
      const float y = 1 + kSpacing * static_cast<float>(c) + wind + (faulty && v == 20 ? 1.5f * kSpacing : 0);
      contour.points.push_back({x, y});
    }
    features.emplace_back(std::move(contour));
  }
  return features;
}

void BM_CheckContourMap(benchmark::State& state) {
  const std::vector<JobFeature> features = ContourMap(static_cast<int>(state.range(0)));
  std::size_t findings = 0;
  for (auto _ : state) {
    JobCheck check({}, kDefaultEndTolerance);
    for (const JobFeature& feature : features) check.Add(feature);
    const Findings found = check.Finish();
    findings = found.crossings.size() + found.dangling_ends.size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["crossings_and_dangling_ends"] = static_cast<double>(findings);
}
BENCHMARK(BM_CheckContourMap)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
