// carvelin-plot's PNG beside hp2xx's on sheets as they are digitized, of
// 100,000, 1,000,000 and 3,000,000 features: the time and the peak
// memory of each, in the same run.

#include <benchmark/benchmark.h>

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

// A sheet as it is digitized (DigitizeSheet), in HPGL for hp2xx to read
// too, over a map of 14 inches whatever its size, as a PNG at 96 pixels to
// the inch of a larger one would be refused.
class HpglSheet : public bench::DigitizedFeatures {
 public:
  explicit HpglSheet(const std::string& file) : out_(file), writer_(out_, scale_) { writer_.Header(); }
  ~HpglSheet() override { writer_.Trailer(); }
  HpglSheet(const HpglSheet&) = delete;
  HpglSheet& operator=(const HpglSheet&) = delete;

  void Segment(MapPoint first, MapPoint second) override { writer_.LineSegment(first, second); }
  void Contour(const std::vector<MapPoint>& points) override { writer_.Contour(points); }
  void Symbol(const std::string& kind, MapPoint at) override { job_test::Place(writer_, kind, "2", at); }

 private:
  FileText out_;
  SymbolScale scale_;
  HpglWriter writer_;
};

void WriteSheet(const std::string& file, long features) {
  HpglSheet sheet(file);
  constexpr float kSideCounts = 14000;
  bench::DigitizeSheet(sheet, features, kSideCounts);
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
