// The view's reading of a growing job's file, on the disk through the
// platform's watched file: what a look at the file costs when one feature
// came, at any size of the job, and the first look at a whole job with its
// first drawing sent to a page.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "testing/pty_session.h"
#include "platform/posix_watched_file.h"
#include "testing/job_bench_support.h"
#include "view/event_streams.h"
#include "view/job_follower.h"

namespace carvelin {
namespace {

// Everything the page has not been sent yet; its size in bytes.
std::size_t SendAll(LiveDrawing& drawing, LiveDrawing::Cursor& cursor) {
  std::size_t sent = 0;
  for (std::string events = drawing.NextEvents(cursor, EventStreams::kEventPiece); !events.empty();
       events = drawing.NextEvents(cursor, EventStreams::kEventPiece)) {
    sent += events.size();
  }
  return sent;
}

// Arguments: the features the job holds already, the language. Each
// iteration appends one feature to the file, looks at it and sends the
// page what is new.
void BM_GrowingFileUpdate(benchmark::State& state) {
  const TemporaryDirectory work;
  const std::string path = work.File("Carvelin.asc");
  bench::GrowingJob job(std::to_string(state.range(1)));
  WriteWholeFile(path, job.Grown(static_cast<int>(state.range(0))));
  PosixWatchedFile file(path);
  JobGeometry geometry;
  LiveDrawing drawing;
  JobFollower follower(file, "Carvelin.asc", geometry, drawing);
  LiveDrawing::Cursor page;
  follower.Look();
  SendAll(drawing, page);
  std::size_t sent = 0;
  for (auto _ : state) {
    AppendToFile(path, job.Add());
    follower.Look();
    sent += SendAll(drawing, page);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["sent_bytes"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GrowingFileUpdate)
    ->ArgNames({"features", "format"})
    ->ArgsProduct({{1'000, 10'000, 100'000}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

// Arguments: the features of the job. The first look at a whole file, and
// its drawing sent to one page.
void BM_FirstDrawing(benchmark::State& state) {
  const TemporaryDirectory work;
  const std::string path = work.File("Carvelin.asc");
  bench::GrowingJob job("1");
  WriteWholeFile(path, job.Grown(static_cast<int>(state.range(0))));
  PosixWatchedFile file(path);
  for (auto _ : state) {
    JobGeometry geometry;
    LiveDrawing drawing;
    JobFollower follower(file, "Carvelin.asc", geometry, drawing);
    LiveDrawing::Cursor page;
    follower.Look();
    benchmark::DoNotOptimize(SendAll(drawing, page));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstDrawing)->ArgName("features")->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
