// carvelin-plot's PNG beside hp2xx's on sheets as they are digitized, of
// 100,000, 1,000,000 and 3,000,000 features: the time and the peak
// memory of each, in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "output/hpgl_writer.h"
#include "testing/job_test_support.h"
#include "testing/peer_bench_support.h"
#include "testing/sheet_bench_support.h"
#include "testing/test_directory.h"

namespace carvelin {
namespace {

using bench::FileText;
using bench::Outcome;
using bench::Report;
using bench::Run;

// A sheet as it is digitized, written in HPGL for hp2xx to read too: 55 %
// contours, random walks of 20 to 500 points (30 on average) that cross
// one another often, 30 % line segments, 8 % well symbols and 7 % point
// markers, over a map of 14 inches.
void WriteSheet(const std::string& file, long features) {
  FileText out(file);
  SymbolScale scale;
  HpglWriter writer(out, scale);
  writer.Header();
  std::mt19937 random(20270102);
  std::uniform_real_distribution<float> anywhere(1500, 15500);
  std::uniform_real_distribution<float> percent(0, 100);
  std::uniform_real_distribution<float> turn(-0.5f, 0.5f);
  std::uniform_real_distribution<float> heading(0, 6.2831853f);
  std::geometric_distribution<int> beyond_twenty(1.0 / 11);
  constexpr float kStep = 25;  // counts: a fortieth of an inch
  const char* const wells[] = {"1", "3"};
  const char* const markers[] = {"10", "11"};
  std::vector<MapPoint> contour;
  for (long i = 0; i < features; ++i) {
    const float roll = percent(random);
    MapPoint at{anywhere(random), anywhere(random)};
    if (roll < 55) {
      contour.assign(1, at);
      float direction = heading(random);
      const int points = std::min(500, 20 + beyond_twenty(random));
      while (static_cast<int>(contour.size()) < points) {
        direction += turn(random);
        at = {at.x + kStep * std::cos(direction), at.y + kStep * std::sin(direction)};
        contour.push_back(at);
      }
      writer.Contour(contour);
    } else if (roll < 85) {
      writer.LineSegment(at, {at.x + anywhere(random) / 100, at.y + anywhere(random) / 200});
    } else if (roll < 93) {
      job_test::Place(writer, wells[i % 2], "2", at);
    } else {
      job_test::Place(writer, markers[i % 2], "2", at);
    }
  }
  writer.Trailer();
}

class Sheets {
 public:
  static Sheets& Get() {
    static Sheets sheets;
    return sheets;
  }
  // The HPGL sheet of `features`, written once for the whole run.
  std::string Sheet(long features) {
    const std::string name = Output("sheet-" + std::to_string(features) + ".hpgl");
    if (written_.insert(features).second) WriteSheet(name, features);
    return name;
  }
  std::string Output(const std::string& name) const { return temporary_.File(name); }

 private:
  TemporaryDirectory temporary_;
  std::set<long> written_;
};

// Arguments: features. Besides the times, peak_x_peer: our peak memory
// over hp2xx's.
void BM_PngAgainstHp2xx(benchmark::State& state) {
  const std::string job = Sheets::Get().Sheet(state.range(0));
  const std::string ours = Sheets::Get().Output("plot.png");
  const std::string peer = Sheets::Get().Output("hp2xx.png");
  for (auto _ : state) {
    const Outcome plotted = Run({ProgramPath("carvelin-plot"), job, "-o", ours});
    // At the job's true size, at 100 dots per inch to our 96.
    const Outcome hp2xx = Run({"hp2xx", "-q", "-t", "-d", "100", "-m", "png", "-f", peer, job});
    Report(state, plotted, hp2xx, "hp2xx");
    if (hp2xx.ran) state.counters["peak_x_peer"] = plotted.peak_megabytes / hp2xx.peak_megabytes;
  }
}
BENCHMARK(BM_PngAgainstHp2xx)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(3'000'000)
    ->ArgNames({"features"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
