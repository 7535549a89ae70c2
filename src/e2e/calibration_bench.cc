// The calibration on carvelin-view's page in a real browser (headless
// Chromium): how soon a change of a control point (switched off or on, as
// its box is clicked) stands on the page, its table redrawn from the
// server's fits and the map drawn again, with 50 control points and a job
// of 100,000 features.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/browser_session.h"
#include "testing/job_bench_support.h"
#include "testing/pty_session.h"
#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/view_session.h"

namespace carvelin {
namespace {

// 50 control points over the job's 12 by 9 inches, 100 m to the inch and
// each a little off, so that every fit has residuals to show.
std::string FiftyPoints() {
  std::string text = "#CRS: EPSG:32614\nmapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n";
  for (int i = 0; i < 50; ++i) {
    const double x = 1 + (i % 10) * 1.2, y = 1 + (i / 10) * 1.8;
    const double wobble = ((i * 37) % 11 - 5) * 0.1;
    text += std::to_string(600000 + 100 * x + wobble) + "," + std::to_string(4100000 + 100 * y - wobble) + "," +
            std::to_string(x) + "," + std::to_string(y) + ",1,0,0,0\n";
  }
  return text + "#fit:polynomial\n";
}

// From the click on a point's box to the map drawn with the table of the
// change, by the page's own clock. Goal: 100 ms (median).
void BM_PointChangeStandsOnThePage(benchmark::State& state) {
  TemporaryDirectory work;
  bench::GrowingJob job("1");
  WriteWholeFile(work.File("Carvelin.asc"), job.Grown(static_cast<int>(state.range(0))));
  WriteWholeFile(work.File("Carvelin.asc.points"), FiftyPoints());
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  BrowserSession browser(CARVELIN_SOURCE_DIR "/src/testing/browser.py");
  browser.Open(view.address());
  if (!browser.WaitFor("carvelinView.settled() && carvelinView.features() === " + std::to_string(state.range(0)) +
                           " && carvelinCalibration.rows().length === 50",
                       std::chrono::seconds(60))) {
    state.SkipWithError("the page did not draw the job and its points");
  }
  browser.Evaluate("carvelinCalibration.open(true)");
  std::vector<double> times;
  int version = std::stoi(browser.Evaluate("return carvelinCalibration.version()"));
  for (auto _ : state) {
    const std::string point = std::to_string(1 + version % 50);
    const double clicked = std::stod(browser.Evaluate(
        "const box = document.querySelector('#points tbody tr:nth-child(" + point + ") input[type=checkbox]'); "
        "const at = performance.now(); box.click(); return at"));
    ++version;
    const std::string drawn = "carvelinCalibration.drawnAt(" + std::to_string(version) + ")";
    if (!browser.WaitFor(drawn + " !== null")) {
      state.SkipWithError("the change did not come back");
      break;
    }
    times.push_back((std::stod(browser.Evaluate("return " + drawn)) - clicked) / 1000);
    state.SetIterationTime(times.back());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2] * 1000;
}
BENCHMARK(BM_PointChangeStandsOnThePage)
    ->ArgName("features")
    ->Arg(100'000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
