// carvelin-plot and carvelin-convert on jobs of 10,000, 100,000 and
// 1,000,000 features, each run side by side with its peer in the same
// benchmark: hp2xx on the same HPGL file, ogr2ogr on the same features as
// CSV. Each program's time is its wall time; its peak memory is its own
// maximum resident set, which a small launcher reads with wait4.

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "catalogue/symbol_selection.h"
#include "testing/peer_bench_support.h"
#include "testing/pty_session.h"
#include "geometry/alignment.h"
#include "output/ascii_graphics_writer.h"
#include "output/hpgl_writer.h"
#include "readers/attributes_file.h"
#include "readers/job_source.h"
#include "testing/sheet_bench_support.h"
#include "testing/test_tool.h"
#include "text/line_writer.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

using bench::CsvFeatures;
using bench::FileText;
using bench::Outcome;
using bench::Report;
using bench::Run;
using bench::SheetFiles;

// Where feature `i` of a job stands: spread over a 14-inch map, as a
// digitized map through the demonstration's alignment (so with fractions).
MapPoint Place(const Alignment& alignment, long i, float dx = 0, float dy = 0) {
  const float x = 1500 + static_cast<float>((i * 7919) % 14000) + dx;
  const float y = 1500 + static_cast<float>((i * 104729) % 14000) + dy;
  return MapTransform(alignment, x, y);
}

enum class SheetKind { kDigitized, kSmoothContours };

// The jobs, each written once for the whole run.
class Jobs {
 public:
  static Jobs& Get() {
    static Jobs jobs;
    return jobs;
  }

  // An HPGL job of `features` line segments, each a separate pen path.
  std::string Segments(long features) {
    const std::string name = "segments-" + std::to_string(features) + ".hpgl";
    if (!written_.contains(name)) {
      FileText out(Output(name));
      SymbolScale scale;
      HpglWriter writer(out, scale);
      writer.Header();
      const Alignment alignment = AlignmentOf(2000, 2000, 12000, 2500);
      for (long i = 0; i < features; ++i) {
        writer.LineSegment(Place(alignment, i), Place(alignment, i, 60 + i % 9 * 15, 40 + i % 5 * 20));
      }
      writer.Trailer();
      written_.insert(name);
    }
    return Output(name);
  }

  // An ASCII graphics job of `features`: four tenths line segments, three
  // tenths well symbols and point markers, three tenths contours of five
  // points; with `identical`, all segments alike and all contours alike.
  // The files of the job and of its features as CSV.
  const SheetFiles& Mixed(long features, bool identical) {
    const std::string name = std::string(identical ? "identical-" : "mixed-") + std::to_string(features);
    auto found = mixed_.find(name);
    if (found != mixed_.end()) return *found->second;
    auto files = std::make_unique<SheetFiles>(temporary_.path(), name);
    {
      FileText out(files->File("job.asc"));
      Ascgraph library(out);
      AsciiGraphicsWriter writer(out, library);
      CsvFeatures csv(*files);
      const Alignment alignment = AlignmentOf(2000, 2000, 12000, 2500);
      const char* const kinds[] = {"1", "3", "10", "11"};
      for (const char* kind : {"1", "3"}) writer.WellSymbolChosen(SymbolCatalogue::ChoiceOf(kind, "2"));
      for (long i = 0; i < features; ++i) {
        const long at = identical ? 0 : i;
        const long slot = i % 10;
        if (slot < 4) {
          const std::vector<MapPoint> line = {Place(alignment, at), Place(alignment, at, 80, 30)};
          writer.LineSegment(line[0], line[1]);
          csv.Line(line, "line");
        } else if (slot < 7) {
          const std::string kind = kinds[i % 4];
          const SymbolSelection selection = SymbolCatalogue::ChoiceOf(kind, "2");
          const MapPoint point = Place(alignment, i);
          if (SymbolCatalogue::DefinitionName(kind, "2")) {
            writer.WellSymbol(selection, point);
          } else {
            writer.PointMarker(selection, point);
          }
          csv.Point(point, "well symbol", kind, ".1");
        } else {
          std::vector<MapPoint> contour;
          for (int k = 0; k < 5; ++k) {
            contour.push_back(Place(alignment, at, static_cast<float>(k * 25), static_cast<float>(k % 2 * 4)));
          }
          writer.Contour(contour);
          csv.Line(contour, "contour");
        }
      }
      writer.Trailer();
    }
    return *mixed_.emplace(name, std::move(files)).first->second;
  }

  // A sheet as digitized (see bench::WriteDigitizedSheet), or one of
  // smooth contours from GDAL's contour generator, with its size.
  struct Sheet {
    std::unique_ptr<SheetFiles> files;
    bench::SheetSize size;
  };
  const Sheet& SheetOf(SheetKind kind, long features) {
    const std::string name = std::string(kind == SheetKind::kDigitized ? "digitized-" : "smooth-") +
                             std::to_string(features);
    auto found = sheets_.find(name);
    if (found != sheets_.end()) return found->second;
    Sheet sheet{std::make_unique<SheetFiles>(temporary_.path(), name), {}};
    sheet.size = kind == SheetKind::kDigitized ? bench::WriteDigitizedSheet(*sheet.files, features)
                                               : bench::WriteSmoothContourSheet(*sheet.files, features);
    return sheets_.emplace(name, std::move(sheet)).first->second;
  }

  std::string Output(const std::string& name) const { return temporary_.File(name); }

 private:
  TemporaryDirectory temporary_;
  std::set<std::string> written_;
  std::map<std::string, std::unique_ptr<SheetFiles>> mixed_;
  std::map<std::string, Sheet> sheets_;
};

// The features of the jobs side by side with the peers.
const std::vector<int64_t> kJobSizes = {10'000, 100'000, 1'000'000};

// Each program runs once an iteration, the iteration's time ours, and the
// medians of three iterations are reported.
void OneRunAnIteration(benchmark::internal::Benchmark* benchmark) {
  benchmark->UseManualTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly()->Unit(benchmark::kMillisecond);
}

const char* const kPictureFormats[] = {"svg", "png", "pdf"};

// Arguments: picture format (svg, png, pdf), segments.
void BM_PlotAgainstHp2xx(benchmark::State& state) {
  const std::string format = kPictureFormats[state.range(0)];
  const std::string job = Jobs::Get().Segments(state.range(1));
  const std::string ours = Jobs::Get().Output("plot." + format);
  // hp2xx at the job's true size, and at its nearest resolution to ours
  // (100 dots per inch to our 96); EPS stands for PDF.
  const std::string peer_format = format == "pdf" ? "eps" : format;
  const std::string peer = Jobs::Get().Output("hp2xx." + peer_format);
  for (auto _ : state) {
    const Outcome plotted = Run({ProgramPath("carvelin-plot"), job, "-o", ours});
    const Outcome hp2xx = Run({"hp2xx", "-q", "-t", "-d", "100", "-m", peer_format, "-f", peer, job});
    Report(state, plotted, hp2xx, "hp2xx");
  }
}
BENCHMARK(BM_PlotAgainstHp2xx)
    ->ArgsProduct({{0, 1, 2}, kJobSizes})
    ->ArgNames({"format", "segments"})
    ->Apply(OneRunAnIteration);

// How each program gets the features: a GeoPackage in the tablet's inches,
// in two layers; GeoJSON, which holds only maps placed in a system, in one
// layer, placed by control points that keep an inch a metre in UTM zone 14.
struct GisFormat {
  const char* extension;
  const char* driver;
  std::vector<std::string> our_options;
  std::vector<std::string> peer_options;
  const char* csv;
};

const GisFormat kGisFormats[] = {
    {"gpkg", "GPKG", {}, {}, "layers"},
    {"geojson",
     "GeoJSON",
     {"--gcp", "0,0,0,0", "--gcp", "1,0,1,0", "--gcp", "0,1,0,1", "--crs", "EPSG:32614"},
     {"-a_srs", "EPSG:32614"},
     "all.csv"},
};

std::vector<std::string> With(std::vector<std::string> command, const std::vector<std::string>& options) {
  command.insert(command.end(), options.begin(), options.end());
  return command;
}

// Arguments: format (GeoPackage, GeoJSON), features.
void BM_ConvertAgainstOgr2ogr(benchmark::State& state) {
  const GisFormat& format = kGisFormats[state.range(0)];
  const SheetFiles& job = Jobs::Get().Mixed(state.range(1), false);
  const std::string ours = Jobs::Get().Output(std::string("convert.") + format.extension);
  const std::string peer = Jobs::Get().Output(std::string("ogr2ogr.") + format.extension);
  for (auto _ : state) {
    std::filesystem::remove(peer);
    const Outcome converted =
        Run(With({ProgramPath("carvelin-convert"), job.File("job.asc"), "-o", ours}, format.our_options));
    const Outcome ogr2ogr = Run(With({"ogr2ogr", "-f", format.driver, peer, job.File(format.csv)}, format.peer_options));
    Report(state, converted, ogr2ogr, "ogr2ogr");
  }
}
BENCHMARK(BM_ConvertAgainstOgr2ogr)
    ->ArgsProduct({{0, 1}, kJobSizes})
    ->ArgNames({"format", "features"})
    ->Apply(OneRunAnIteration);

// carvelin-convert among the languages on the jobs of the other
// benchmarks: time and memory, without a peer.
// Arguments: output (0 .dmpl from HPGL, 1 .hpgl from ASCII), features.
void BM_ConvertAmongLanguages(benchmark::State& state) {
  const bool from_hpgl = state.range(0) == 0;
  const std::string job =
      from_hpgl ? Jobs::Get().Segments(state.range(1)) : Jobs::Get().Mixed(state.range(1), false).File("job.asc");
  const std::string ours = Jobs::Get().Output(from_hpgl ? "convert.dmpl" : "convert.hpgl");
  for (auto _ : state) {
    const Outcome converted = Run({ProgramPath("carvelin-convert"), job, "-o", ours});
    state.SetIterationTime(converted.seconds);
    state.counters["peak_MB"] = converted.peak_megabytes;
  }
}
BENCHMARK(BM_ConvertAmongLanguages)
    ->ArgsProduct({{0, 1}, kJobSizes})
    ->ArgNames({"from_ascii", "features"})
    ->Apply(OneRunAnIteration);

// A small job (a hundred segments) from HPGL to DMPL, against hp2xx
// reading the same file and writing HPGL again: the start-up of both.
void BM_SmallConversionAgainstHp2xx(benchmark::State& state) {
  const std::string job = Jobs::Get().Segments(100);
  const std::string ours = Jobs::Get().Output("small.dmpl");
  const std::string peer = Jobs::Get().Output("small-hp2xx.hpgl");
  for (auto _ : state) {
    const Outcome converted = Run({ProgramPath("carvelin-convert"), job, "-o", ours});
    const Outcome hp2xx = Run({"hp2xx", "-q", "-m", "hpgl", "-f", peer, job});
    Report(state, converted, hp2xx, "hp2xx");
  }
}
BENCHMARK(BM_SmallConversionAgainstHp2xx)
    ->UseManualTime()
    ->Iterations(20)
    ->Repetitions(3)
    ->ReportAggregatesOnly()
    ->Unit(benchmark::kMillisecond);

// --merge and --simplify against a plain conversion of the same job to a
// GeoPackage. Arguments: identical (0: every feature apart, 1: all segments
// alike and all contours alike), features.
void BM_CleaningAgainstPlainConversion(benchmark::State& state) {
  const SheetFiles& job = Jobs::Get().Mixed(state.range(1), state.range(0) == 1);
  const std::string output = Jobs::Get().Output("cleaned.gpkg");
  const std::string input = job.File("job.asc");
  for (auto _ : state) {
    const Outcome plain = Run({ProgramPath("carvelin-convert"), input, "-o", output});
    const Outcome merged = Run({ProgramPath("carvelin-convert"), input, "-o", output, "--merge", ".01"});
    const Outcome simplified = Run({ProgramPath("carvelin-convert"), input, "-o", output, "--simplify", ".01"});
    state.SetIterationTime(plain.seconds);
    state.counters["merge_s"] = merged.seconds;
    state.counters["simplify_s"] = simplified.seconds;
    state.counters["merge_x_plain"] = merged.seconds / plain.seconds;
    state.counters["simplify_x_plain"] = simplified.seconds / plain.seconds;
    state.counters["peak_MB"] = std::max(merged.peak_megabytes, simplified.peak_megabytes);
  }
}
BENCHMARK(BM_CleaningAgainstPlainConversion)
    ->ArgsProduct({{0, 1}, {100'000, 1'000'000}})
    ->ArgNames({"identical", "features"})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

// Writes beside the job `job` an attributes file that sets something for
// every feature: an elevation for each line and contour, a name for each
// point.
void WriteAttributesOfEveryFeature(const std::string& job) {
  std::string text;
  {
    std::FILE* file = std::fopen(job.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + job);
    char buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
    std::fclose(file);
  }
  std::vector<AttributeRow> rows;
  JobSource source([&text](const JobSource::Pieces& piece) { piece(text); });
  source.Pass([&rows](const JobFeature& feature) {
    const std::optional<FeatureKey> key = KeyOf(feature);
    if (!key) return;
    const std::size_t number = rows.size() + 1;
    FeatureAttributes set;
    const bool point = key->kind == FeatureKind::kWellSymbol || key->kind == FeatureKind::kPointMarker;
    if (point) {
      set.name = "MW-" + std::to_string(number);
    } else {
      set.elevation = static_cast<float>(number % 2000) * 5;
    }
    rows.push_back({number, *key, set});
  });
  FileText out(AttributesFileName(job));
  out.Write(AttributesText(rows));
}

// A GeoPackage of a job with an attributes row for every feature, against
// the same conversion that leaves the file unread (at most 1.1 times its
// time). Arguments: features.
void BM_AttributesAgainstNone(benchmark::State& state) {
  const std::string input = Jobs::Get().Mixed(state.range(0), false).File("job.asc");
  if (!std::filesystem::exists(AttributesFileName(input))) WriteAttributesOfEveryFeature(input);
  const std::string output = Jobs::Get().Output("attributes.gpkg");
  // The ratio of the whole times of every iteration's two runs, each first
  // in turn: one pair alone varies by more than the goal's tenth on a
  // shared machine, and the second run of a pair finds the first one's
  // output to replace.
  double none_seconds = 0;
  double attributed_seconds = 0;
  bool none_first = true;
  for (auto _ : state) {
    const auto run_none = [&] { return Run({ProgramPath("carvelin-convert"), input, "-o", output, "--no-attributes"}); };
    const auto run_attributed = [&] { return Run({ProgramPath("carvelin-convert"), input, "-o", output}); };
    Outcome none, attributed;
    if (none_first) {
      none = run_none();
      attributed = run_attributed();
    } else {
      attributed = run_attributed();
      none = run_none();
    }
    none_first = !none_first;
    state.SetIterationTime(attributed.seconds);
    none_seconds += none.seconds;
    attributed_seconds += attributed.seconds;
    state.counters["peak_MB"] = attributed.peak_megabytes;
  }
  state.counters["none_s"] = none_seconds / static_cast<double>(state.iterations());
  state.counters["attributes_x_none"] = attributed_seconds / none_seconds;
}
BENCHMARK(BM_AttributesAgainstNone)
    ->Arg(100'000)
    ->ArgNames({"features"})
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

// The sizes of the sheets: 1,000,000 features too when
// CARVELIN_BENCH_LARGE is set, which takes some minutes more.
std::vector<int64_t> SheetSizes() {
  std::vector<int64_t> sizes = {10'000, 100'000};
  if (std::getenv("CARVELIN_BENCH_LARGE")) sizes.push_back(1'000'000);
  return sizes;
}

// A sheet placed by three control points, an inch 25.4 metres, in UTM zone
// 14, for each program: ogr2ogr places the CSV's inches by the same points
// (a polynomial of order 1, the affine fit).
const std::vector<std::string> kOurPlacement = {"--gcp",  "0,0,600000,3500000", "--gcp", "10,0,600254,3500000",
                                                "--gcp",  "0,10,600000,3500254", "--crs", "EPSG:32614"};
const std::vector<std::string> kPeerPlacement = {"-oo", "KEEP_GEOM_COLUMNS=NO",
                                                 "-gcp", "0", "0", "600000", "3500000",
                                                 "-gcp", "10", "0", "600254", "3500000",
                                                 "-gcp", "0", "10", "600000", "3500254",
                                                 "-order", "1", "-a_srs", "EPSG:32614"};

// ogr2ogr is told to leave the CSV's column of WKT out, which it would
// otherwise write as a text field beside the geometry.
const GisFormat kSheetFormats[] = {
    {"gpkg", "GPKG", {}, {"-oo", "KEEP_GEOM_COLUMNS=NO"}, "layers"},
    {"gpkg", "GPKG", kOurPlacement, kPeerPlacement, "layers"},
    {"shp", "ESRI Shapefile", kOurPlacement, kPeerPlacement, "layers"},
    {"geojson", "GeoJSON", kOurPlacement, kPeerPlacement, "all.csv"},
};

void CountSheet(benchmark::State& state, const bench::SheetSize& size) {
  state.counters["features"] = static_cast<double>(size.features);
  state.counters["vertices"] = static_cast<double>(size.vertices);
}

// The digitized sheet into each format, against ogr2ogr on the same
// features. Arguments: format (0 GeoPackage in inches; placed in UTM: 1
// GeoPackage, 2 shapefiles, 3 GeoJSON), features.
void BM_SheetAgainstOgr2ogr(benchmark::State& state) {
  const GisFormat& format = kSheetFormats[state.range(0)];
  const Jobs::Sheet& sheet = Jobs::Get().SheetOf(SheetKind::kDigitized, state.range(1));
  const std::string ours = Jobs::Get().Output(std::string("sheet.") + format.extension);
  const std::string peer = Jobs::Get().Output(std::string("sheet-ogr2ogr.") + format.extension);
  for (auto _ : state) {
    std::filesystem::remove_all(peer);
    const Outcome converted =
        Run(With({ProgramPath("carvelin-convert"), sheet.files->File("job.asc"), "-o", ours}, format.our_options));
    const Outcome ogr2ogr =
        Run(With({"ogr2ogr", "-f", format.driver, peer, sheet.files->File(format.csv)}, format.peer_options));
    Report(state, converted, ogr2ogr, "ogr2ogr");
  }
  CountSheet(state, sheet.size);
}
BENCHMARK(BM_SheetAgainstOgr2ogr)
    ->ArgsProduct({{0, 1, 2, 3}, SheetSizes()})
    ->ArgNames({"format", "features"})
    ->Apply(OneRunAnIteration);

// --simplify .01 into a GeoPackage against `ogr2ogr -simplify .01` on the
// same features (which thins each line on its own, without looking at the
// others), and against the plain conversion. Arguments: sheet (0
// digitized, 1 smooth contours), features (about as many, for the smooth
// contours).
void BM_SimplifySheet(benchmark::State& state) {
  const SheetKind kind = state.range(0) == 0 ? SheetKind::kDigitized : SheetKind::kSmoothContours;
  const Jobs::Sheet& sheet = Jobs::Get().SheetOf(kind, state.range(1));
  const std::string input = sheet.files->File("job.asc");
  const std::string ours = Jobs::Get().Output("simplified.gpkg");
  const std::string peer = Jobs::Get().Output("simplified-ogr2ogr.gpkg");
  for (auto _ : state) {
    std::filesystem::remove(peer);
    const Outcome plain = Run({ProgramPath("carvelin-convert"), input, "-o", ours});
    const Outcome simplified = Run({ProgramPath("carvelin-convert"), input, "-o", ours, "--simplify", ".01"});
    const Outcome ogr2ogr =
        Run({"ogr2ogr", "-f", "GPKG", "-oo", "KEEP_GEOM_COLUMNS=NO", "-simplify", ".01", peer,
             sheet.files->File("layers")});
    Report(state, simplified, ogr2ogr, "ogr2ogr -simplify");
    state.counters["plain_s"] = plain.seconds;
    state.counters["x_plain"] = simplified.seconds / plain.seconds;
  }
  CountSheet(state, sheet.size);
}
// The smooth contours, some 70 vertices each, stop at 100,000.
BENCHMARK(BM_SimplifySheet)
    ->ArgsProduct({{0}, SheetSizes()})
    ->ArgNames({"smooth", "features"})
    ->Apply(OneRunAnIteration);
BENCHMARK(BM_SimplifySheet)
    ->ArgsProduct({{1}, {10'000, 100'000}})
    ->ArgNames({"smooth", "features"})
    ->Apply(OneRunAnIteration);

}  // namespace
}  // namespace carvelin
