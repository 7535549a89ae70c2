// What a GeoPackage's styles cost a conversion: at most 5% more than the
// same conversion without them.

#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "companion/gis_features.h"
#include "gis/gis_layer.h"
#include "gis/layer_styles.h"
#include "readers/attributes_file.h"
#include "readers/job_attributes.h"
#include "testing/job_bench_support.h"
#include "testing/job_test_support.h"
#include "testing/test_directory.h"
#include "testing/test_program_path.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A job of `features` features (segments, oil producers, square boxes and
// contours in turn) with an elevation for every contour, 5 feet apart, and
// a name for every point: the job's file, its attributes file beside it,
// and its features as a GIS holds them.
struct StyledJob {
  std::string file;
  std::vector<GisFeature> features;
};

StyledJob WriteJob(const TemporaryDirectory& directory, int features) {
  StyledJob job{directory.File("job.asc"), {}};
  bench::GrowingJob growing("1");
  const std::string text = growing.Grown(features);
  std::ofstream(job.file, std::ios::binary) << text;
  std::vector<AttributeRow> rows;
  job_test::SourceOf(text).Pass([&rows](const JobFeature& feature) {
    const std::optional<FeatureKey> key = KeyOf(feature);
    if (!key) return;
    const std::size_t number = rows.size() + 1;
    FeatureAttributes set;
    if (key->kind == FeatureKind::kContour) set.elevation = static_cast<float>(number % 400) * 5;
    if (key->kind == FeatureKind::kWellSymbol || key->kind == FeatureKind::kPointMarker) {
      set.name = "MW-" + std::to_string(number);
    }
    rows.push_back({number, *key, set});
  });
  std::ofstream(AttributesFileName(job.file), std::ios::binary) << AttributesText(rows);
  JobAttributes attributes(rows);
  job_test::SourceOf(text).Pass([&](const JobFeature& read) {
    const FeatureAttributes& set = attributes.Next(read);
    if (std::optional<GisFeature> feature = GisFeatureOf(read)) {
      feature->attributes = GisAttributesOf(set);
      job.features.push_back(std::move(*feature));
    }
  });
  return job;
}

// What the conversion does for the styles of `job`, written into the
// GeoPackage `file` that carvelin-convert wrote of it: each feature noted as
// it is written, and the styles written at the end (in a transaction, rolled
// back); their seconds.
double StylesSeconds(const StyledJob& job, const std::string& file) {
  GDALAllRegister();
  const GDALDatasetUniquePtr dataset(GDALDataset::Open(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
  if (!dataset) throw std::runtime_error("cannot open " + file);
  dataset->StartTransaction();
  const Clock::time_point start = Clock::now();
  StyledFeatures styled;
  for (const GisFeature& feature : job.features) styled.Note(feature);
  WriteLayerStyles(*dataset, LinesAndPoints("", false), 1, std::nullopt, &styled);
  const double seconds = SecondsSince(start);
  dataset->RollbackTransaction();
  return seconds;
}

// A GeoPackage conversion with its styles, against the same conversion
// without them: the conversion's time less that of writing its styles.
// Arguments: features.
void BM_StylesAgainstConversion(benchmark::State& state) {
  const TemporaryDirectory directory;
  const StyledJob job = WriteJob(directory, static_cast<int>(state.range(0)));
  const std::string output = directory.File("styled.gpkg");
  for (auto _ : state) {
    std::remove(output.c_str());
    const Clock::time_point start = Clock::now();
    const ProgramRun run = RunProgram({ProgramPath("carvelin-convert"), job.file, "-o", output});
    const double converted = SecondsSince(start);
    if (run.status != 0) throw std::runtime_error("carvelin-convert failed: " + run.err);
    const double styles = StylesSeconds(job, output);
    state.SetIterationTime(converted);
    state.counters["styles_s"] = styles;
    state.counters["styled_x_plain"] = converted / (converted - styles);
  }
}
BENCHMARK(BM_StylesAgainstConversion)
    ->Arg(100'000)
    ->ArgNames({"features"})
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
