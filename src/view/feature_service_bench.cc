// What the features service costs a client: the items of a job of 10,000
// features in one answer, through the HTTP server and its loopback
// connection (the goal: 200 ms, median), those of the west half of its
// sheet, asked by a bbox in the map's own system, and a client's conditional
// request while the job does not change (the goal: 5 ms). The points file
// is on the disk, looked at by every request as the program does.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>

#include "platform/interrupt.h"
#include "platform/posix_watched_file.h"
#include "testing/pty_session.h"
#include "testing/test_directory.h"
#include "view/feature_service.h"
#include "view/test_follower.h"
#include "view/view_server.h"

namespace carvelin {
namespace {

constexpr const char* kToken = "5ec7e7";

// Every tenth feature with an elevation and a name, as an operator sets
// them.
class SomeAttributes : public CurrentAttributes {
 public:
  explicit SomeAttributes(std::size_t features) {
    for (std::size_t number = 10; number <= features; number += 10) {
      set_[number] = {static_cast<float>(number), "contour " + std::to_string(number), false};
    }
  }
  std::uint64_t version() const override { return 1; }
  std::map<std::size_t, FeatureAttributes> Current() const override { return set_; }

 private:
  std::map<std::size_t, FeatureAttributes> set_;
};

// The points file of a sheet in UTM zone 14N, in `work`; its path.
std::string PointsFileIn(const TemporaryDirectory& work) {
  const std::string path = work.File("job.asc.points");
  WriteWholeFile(path, "#CRS: EPSG:32614\n1,1,633400,3567500\n11,1,639496,3567500\n11,9,639496,3572378\n");
  return path;
}

// A job of `features` contours of 12 vertices each, placed in UTM zone 14N,
// served on a free loopback port while the object lives.
class ServedJob {
 public:
  explicit ServedJob(std::size_t features)
      : attributes_(features),
        points_path_(PointsFileIn(work_)),
        server_(drawing_, {}, kToken, nullptr, &service_),
        port_(server_.Bind("127.0.0.1", 0)) {
    for (std::size_t i = 0; i < features; ++i) {
      PolyRecord contour;
      for (int vertex = 0; vertex < 12; ++vertex) {
        const float angle = static_cast<float>(vertex) * 0.5f;
        contour.points.push_back({1 + static_cast<float>(i % 100) / 10 + std::cos(angle) / 20,
                                  1 + static_cast<float>(i / 100) / 12 + std::sin(angle) / 20});
      }
      Tell(geometry_, service_, contour);
    }
    service_.Flush();
    serving_ = StartThreadWithoutStopSignals([this] { server_.Serve(); });
  }
  ~ServedJob() {
    server_.Stop();
    serving_.join();
  }
  int port() const { return port_; }

 private:
  TemporaryDirectory work_;
  SomeAttributes attributes_;
  std::string points_path_;
  PosixWatchedFile points_file_{points_path_};
  JobPlacement placement_{points_file_, "job.asc.points"};
  JobGeometry geometry_;
  FeatureService service_{"job.asc", geometry_, placement_, attributes_};
  LiveDrawing drawing_;
  ViewServer server_;
  int port_;
  std::thread serving_;
};

constexpr const char* kAllItems = "/features/collections/lines/items?limit=10000";

// Every request here is timed the same way: on a job of 10,000 features,
// by the clock on the wall, nine times over.
void AsRequests(benchmark::internal::Benchmark* bench) {
  bench->ArgName("features")
      ->Arg(10'000)
      ->Repetitions(9)
      ->ReportAggregatesOnly(true)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}

void BM_ItemsOfTenThousandFeatures(benchmark::State& state) {
  ServedJob job(static_cast<std::size_t>(state.range(0)));
  httplib::Client client("127.0.0.1", job.port());
  client.set_bearer_token_auth(kToken);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const httplib::Result result = client.Get(kAllItems);
    if (!result || result->status != 200) state.SkipWithError("the items were not served");
    bytes += result ? result->body.size() : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ItemsOfTenThousandFeatures)
    ->Apply(AsRequests);

void BM_ItemsInTheWestHalf(benchmark::State& state, const char* bbox) {
  ServedJob job(static_cast<std::size_t>(state.range(0)));
  httplib::Client client("127.0.0.1", job.port());
  client.set_bearer_token_auth(kToken);
  const std::string west_half = std::string(kAllItems) + "&bbox=" + bbox;
  for (auto _ : state) {
    const httplib::Result result = client.Get(west_half);
    if (!result || result->status != 200 || result->body.find("\"numberMatched\":0,") != std::string::npos) {
      state.SkipWithError("the west half's items were not served");
    }
  }
}
BENCHMARK_CAPTURE(BM_ItemsInTheWestHalf, OnTheMap,
                  "633400,3567500,636448,3572378&bbox-crs=http://www.opengis.net/def/crs/EPSG/0/32614")
    ->Apply(AsRequests);
// Its edge a little askew of the sheet's middle.
BENCHMARK_CAPTURE(BM_ItemsInTheWestHalf, InLongitudeAndLatitude, "-97.6,32.2,-97.5514,32.3")
    ->Apply(AsRequests);

void BM_UnchangedJobsConditionalRequest(benchmark::State& state) {
  ServedJob job(static_cast<std::size_t>(state.range(0)));
  httplib::Client client("127.0.0.1", job.port());
  client.set_bearer_token_auth(kToken);
  const httplib::Result first = client.Get(kAllItems);
  const httplib::Headers conditional = {{"If-None-Match", first ? first->get_header_value("ETag") : ""}};
  for (auto _ : state) {
    const httplib::Result result = client.Get(kAllItems, conditional);
    if (!result || result->status != 304) state.SkipWithError("the request was not answered 304");
  }
}
BENCHMARK(BM_UnchangedJobsConditionalRequest)
    ->Apply(AsRequests);

}  // namespace
}  // namespace carvelin
