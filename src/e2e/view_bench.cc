// The real carvelin-view on a growing job's file: how soon a feature
// written to the file reaches a page's event stream and a page in a real
// browser (headless Chromium), how long a large job takes to stand on the
// page, and the server's peak memory meanwhile.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/browser_session.h"
#include "testing/pty_session.h"
#include "testing/view_session.h"
#include "testing/test_program_path.h"
#include "testing/job_bench_support.h"
#include "readers/attributes_file.h"
#include "readers/job_stream.h"
#include "view/test_connection.h"

namespace carvelin {
namespace {

using Clock = std::chrono::system_clock;

double Milliseconds(Clock::time_point time) {
  return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

// The middle of `times` (seconds) and the time that nine tenths of them
// stay within, as counters in milliseconds; a goal holds for the median.
void CountMedian(benchmark::State& state, std::vector<double> times) {
  if (times.empty()) return;
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2] * 1000;
  state.counters["p90_ms"] = times[times.size() * 9 / 10] * 1000;
}

// A page's event stream read on a thread of its own: how many events of
// one name (items, unless told) it has had.
class EventStream {
 public:
  EventStream(int port, const std::string& token, std::string event = "event: items")
      : client_("127.0.0.1", port), event_(std::move(event)) {
    client_.set_bearer_token_auth(token);
    reading_ = std::thread([this] {
      client_.Get("/events", [this](const char* data, std::size_t size) {
        const std::lock_guard lock(mutex_);
        for (std::string_view text(data, size); !text.empty();) {
          const std::size_t at = text.find(event_);
          if (at == std::string_view::npos) break;
          ++items_events_;
          text.remove_prefix(at + 1);
        }
        arrived_.notify_all();
        return !stopping_;
      });
    });
  }
  ~EventStream() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    client_.stop();
    reading_.join();
  }

  int items_events() {
    const std::lock_guard lock(mutex_);
    return items_events_;
  }
  // Waits until more than `seen` items events have come; false after ten
  // seconds.
  bool AwaitMoreThan(int seen) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, kRunDeadline, [&] { return items_events_ > seen; });
  }

 private:
  httplib::Client client_;
  std::string event_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  int items_events_ = 0;
  bool stopping_ = false;
  std::thread reading_;
};

// From the write of a feature into the file to its items on a page's event
// stream: the watch, the read, the drawing's items and the push. Arguments:
// the features the job holds already.
void BM_UpdateReachesTheEventStream(benchmark::State& state) {
  TemporaryDirectory work;
  const std::string path = work.File("Carvelin.asc");
  bench::GrowingJob job("1");
  WriteWholeFile(path, job.Grown(static_cast<int>(state.range(0))));
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  EventStream stream(view.port(), view.token());
  if (!stream.AwaitMoreThan(0)) state.SkipWithError("the page had no drawing");
  std::vector<double> times;
  for (auto _ : state) {
    const int seen = stream.items_events();
    const std::string feature = job.Add();
    const auto start = std::chrono::steady_clock::now();
    AppendToFile(path, feature);
    if (!stream.AwaitMoreThan(seen)) {
      state.SkipWithError("the feature did not come");
      break;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(times.back());
  }
  CountMedian(state, times);
}
BENCHMARK(BM_UpdateReachesTheEventStream)
    ->ArgName("features")
    ->Arg(1'000)
    ->Arg(100'000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From a page's write of an elevation (the POST its Enter sends) to the
// answer, which comes once the attributes file is replaced on the disk, and
// to the change on another page's event stream. Arguments: the features
// of the job. Goal: 100 ms (median).
void BM_AttributeChangeReachesTheDiskAndAnotherPage(benchmark::State& state) {
  TemporaryDirectory work;
  bench::GrowingJob job("1");
  WriteWholeFile(work.File("Carvelin.asc"), job.Grown(static_cast<int>(state.range(0))));
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  EventStream other(view.port(), view.token(), "event: attributes");
  if (!other.AwaitMoreThan(0)) state.SkipWithError("the other page had no attributes");
  httplib::Client page("127.0.0.1", view.port());
  page.set_bearer_token_auth(view.token());
  std::vector<double> times;
  int version = 1;
  for (auto _ : state) {
    const int seen = other.items_events();
    // The contours are every fourth feature.
    const std::string body = "{\"version\":" + std::to_string(version) + ",\"set\":[{\"feature\":" +
                             std::to_string(4 * (version % 1000) + 4) + ",\"elevation\":" + std::to_string(version) + "}]}";
    const auto start = std::chrono::steady_clock::now();
    const httplib::Result answer = page.Post("/attributes", body, "application/json");
    if (!answer || answer->status != 200 || !other.AwaitMoreThan(seen)) {
      state.SkipWithError("the change was not made");
      break;
    }
    ++version;
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.SetIterationTime(times.back());
  }
  CountMedian(state, times);
}
BENCHMARK(BM_AttributeChangeReachesTheDiskAndAnotherPage)
    ->ArgName("features")
    ->Arg(1'000)
    ->Arg(100'000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The page's own clock: when feature `index` first stood on its canvas, in
// milliseconds since 1970.
double ShownAt(BrowserSession& browser, int index) {
  return std::stod(browser.Evaluate("return carvelinView.shownAt(" + std::to_string(index) + ")"));
}

// Waits until the page has drawn `features` features and stands still.
bool AwaitDrawn(BrowserSession& browser, int features) {
  return browser.WaitFor("carvelinView.settled() && carvelinView.features() === " + std::to_string(features),
                         std::chrono::seconds(60));
}

// A job of some features in a directory of its own, the view of it, and
// its page open in the browser.
struct PageOfAJob {
  explicit PageOfAJob(int features)
      : path(work.File("Carvelin.asc")),
        job("1"),
        written((WriteWholeFile(path, job.Grown(features)), features)),
        view(ProgramPath("carvelin-view"), {}, work.path()),
        browser(CARVELIN_SOURCE_DIR "/src/testing/browser.py") {
    browser.Open(view.address());
  }

  TemporaryDirectory work;
  std::string path;
  bench::GrowingJob job;
  int written;
  ViewProcess view;
  BrowserSession browser;
};

// From the write of a feature into the file to its drawing on the canvas of
// a page open in the browser, by the page's own clock. Arguments: the
// features the job holds already.
void BM_UpdateReachesThePage(benchmark::State& state) {
  PageOfAJob page(static_cast<int>(state.range(0)));
  int drawn = page.written;
  if (!AwaitDrawn(page.browser, drawn)) state.SkipWithError("the page did not draw the job");
  std::vector<double> times;
  for (auto _ : state) {
    const std::string feature = page.job.Add();
    const double written = Milliseconds(Clock::now());
    AppendToFile(page.path, feature);
    ++drawn;
    if (!AwaitDrawn(page.browser, drawn)) {
      state.SkipWithError("the feature did not come");
      break;
    }
    times.push_back((ShownAt(page.browser, drawn - 1) - written) / 1000);
    state.SetIterationTime(times.back());
  }
  CountMedian(state, times);
}
BENCHMARK(BM_UpdateReachesThePage)
    ->ArgName("features")
    ->Arg(1'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// From the request for the page to the whole job standing on its canvas,
// by the page's own clock, and the server's peak memory. Arguments: the
// features of the job.
void BM_LargeJobOpensInThePage(benchmark::State& state) {
  // Opened once already: the browser's own start is not the page's.
  PageOfAJob page(static_cast<int>(state.range(0)));
  std::vector<double> times;
  for (auto _ : state) {
    page.browser.Open(page.view.address());
    if (!AwaitDrawn(page.browser, page.written)) {
      state.SkipWithError("the page did not draw the job");
      break;
    }
    times.push_back(std::stod(page.browser.Evaluate("return carvelinView.lastShown() - performance.timeOrigin")) / 1000);
    state.SetIterationTime(times.back());
  }
  CountMedian(state, times);
  state.counters["server_peak_MB"] = static_cast<double>(HighWaterKilobytes(page.view.pid())) / 1024;
}
BENCHMARK(BM_LargeJobOpensInThePage)
    ->ArgName("features")
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The attributes file of a job: a row for every feature, an elevation for
// each line and contour, a name for each symbol.
std::string EveryFeatureAttributed(const std::string& job) {
  std::vector<AttributeRow> rows;
  JobStream stream;
  stream.Feed(job, [&](const JobFeature& feature) {
    const std::optional<FeatureKey> key = KeyOf(feature);
    if (!key) return;
    const std::size_t number = rows.size() + 1;
    FeatureAttributes attributes;
    if (key->kind == FeatureKind::kLine || key->kind == FeatureKind::kContour) {
      attributes.elevation = static_cast<float>(number);
    } else {
      attributes.name = "MW-" + std::to_string(number);
    }
    rows.push_back({number, *key, attributes});
  });
  return AttributesText(rows);
}

// From the request for the page to the whole job standing on its canvas
// with its labels, a row of attributes for every feature. Arguments: the
// features of the job. Goal: 1.5 s (median) for 100,000.
void BM_LargeJobWithAttributesOpensInThePage(benchmark::State& state) {
  const int features = static_cast<int>(state.range(0));
  TemporaryDirectory work;
  const std::string job = bench::GrowingJob("1").Grown(features);
  WriteWholeFile(work.File("Carvelin.asc"), job);
  WriteWholeFile(work.File("Carvelin.asc.attributes.csv"), EveryFeatureAttributed(job));
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  BrowserSession browser(CARVELIN_SOURCE_DIR "/src/testing/browser.py");
  // Opened once already: the browser's own start is not the page's.
  browser.Open(view.address());
  std::vector<double> times;
  const std::string all = "carvelinView.attributes().length === " + std::to_string(features);
  for (auto _ : state) {
    browser.Open(view.address());
    if (!AwaitDrawn(browser, features) || !browser.WaitFor(all, std::chrono::seconds(60))) {
      state.SkipWithError("the page did not draw the job with its attributes");
      break;
    }
    // The labels are drawn in the frame after their attributes come.
    times.push_back(std::stod(browser.Evaluate(
                        "return Math.max(carvelinView.lastShown(), carvelinView.attributesAt()) - performance.timeOrigin")) /
                    1000);
    state.SetIterationTime(times.back());
  }
  CountMedian(state, times);
}
BENCHMARK(BM_LargeJobWithAttributesOpensInThePage)
    ->ArgName("features")
    ->Arg(100'000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What the server process holds now, in kilobytes.
long ResidentKilobytes(pid_t pid) {
  const std::string status = ReadWholeFile("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("VmRSS:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// The server's memory with a large job, after one page has loaded it and
// after a hundred more have loaded it and closed: what it holds of the
// job, what a page costs while it loads, and whether a closed page leaves
// anything behind. Each load is a page's event stream read to the status
// that follows the whole drawing, then closed. Arguments: the features of
// the job. Goal: within 64 MB, and as much after the hundred loads as
// after the first.
void BM_ServerMemoryOverPageLoads(benchmark::State& state) {
  constexpr int kLoads = 100;
  TemporaryDirectory work;
  bench::GrowingJob job("1");
  WriteWholeFile(work.File("Carvelin.asc"), job.Grown(static_cast<int>(state.range(0))));
  ViewProcess view(ProgramPath("carvelin-view"), {}, work.path());
  // The job's features are of four kinds in turn.
  const std::string all_lines = "\"line\":" + std::to_string(state.range(0) / 4) + ",";
  const auto load = [&] {
    TestConnection page(view.port());
    page.LetGoOfWhatIsTaken();
    page.Send(TestConnection::Get("/events", view.port(), view.token()));
    return page.Await(all_lines);
  };
  for (auto _ : state) {
    if (!load()) state.SkipWithError("the first page did not get the job");
    state.counters["after_first_MB"] = static_cast<double>(ResidentKilobytes(view.pid())) / 1024;
    for (int i = 1; i < kLoads; ++i) {
      if (!load()) state.SkipWithError("a page did not get the job");
    }
    state.counters["after_100_MB"] = static_cast<double>(ResidentKilobytes(view.pid())) / 1024;
  }
  state.counters["peak_MB"] = static_cast<double>(HighWaterKilobytes(view.pid())) / 1024;
}
BENCHMARK(BM_ServerMemoryOverPageLoads)
    ->ArgName("features")
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace carvelin
