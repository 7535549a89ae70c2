// Records of each output language into a real file, in jobs of growing
// size: the time per record must not grow with the job, nor with the one
// line that an HPGL or DMPL job is.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "testing/pty_session.h"
#include "output/job_writer.h"
#include "output/output_file.h"
#include "testing/fake_platform.h"
#include "platform/posix_file_system.h"
#include "trap/error_trap.h"

namespace carvelin {
namespace {

constexpr int kContourPoints = 4;

// The oil producer at 0.10 inches, as the symbol menus leave it.
SymbolSelection OilProducer() { return SymbolCatalogue::ChoiceOf("3", "2"); }

// The i-th feature's place: spread over the map, with fractions of a count.
MapPoint Spot(int i) {
  return {1000.0f + static_cast<float>(i % 9973) * 1.37f,
          1000.0f + static_cast<float>(i % 8191) * 1.71f};
}

using Record = std::function<void(FeatureWriter&, int)>;

void LineRecord(FeatureWriter& writer, int i) { writer.LineSegment(Spot(i), Spot(i + 1)); }

void SymbolRecord(FeatureWriter& writer, int i) {
  static const SymbolSelection selection = OilProducer();
  writer.WellSymbol(selection, Spot(i));
}

void ContourRecord(FeatureWriter& writer, int i) {
  MapPoint points[kContourPoints];
  for (int p = 0; p < kContourPoints; ++p) points[p] = Spot(i + p);
  writer.Contour(points);
}

const Record kRecords[] = {LineRecord, SymbolRecord, ContourRecord};
const char* const kRecordNames[] = {"line", "symbol", "contour of 4 points"};
const char* const kLanguageNames[] = {"ascii", "hpgl", "dmpl"};

// A job's output file in a directory of its own, written as the program
// writes it: through the error trap into the disk, every record at once.
class FileJob {
 public:
  FileJob() : trap_(display_, keyboard_, files_, probe_count_), output_(files_, trap_) {}

  // One whole job in `language` (0 ASCII graphics, 1 HPGL, 2 DMPL).
  void Write(int language, const Record& record, int records) {
    Ascgraph library(output_);
    SymbolScale scale;
    // The output-type menu's answers are "1" to "3".
    const std::unique_ptr<FeatureWriter> writer =
        MakeJobWriter(std::to_string(language + 1), output_, library, scale);
    output_.Open();
    writer->Header();
    writer->WellSymbolChosen(OilProducer());
    for (int i = 0; i < records; ++i) record(*writer, i);
    writer->Trailer();
    output_.Close();
  }

 private:
  WorkInTemporaryDirectory work_;
  FakeDisplay display_;
  ScriptedKeys keys_;
  LineKeyboard keyboard_{keys_, display_};
  PosixFileSystem files_;
  int probe_count_ = 1;
  ErrorTrap trap_;
  OutputFile output_;
};

// Arguments: language, record kind, records in the job.
void BM_WriterJob(benchmark::State& state) {
  const auto language = static_cast<int>(state.range(0));
  const auto kind = static_cast<int>(state.range(1));
  const auto records = static_cast<int>(state.range(2));
  state.SetLabel(std::string(kLanguageNames[language]) + " " + kRecordNames[kind]);
  FileJob job;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) job.Write(language, kRecords[kind], records);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["ns_per_record"] =
      elapsed.count() / (static_cast<double>(state.iterations()) * records);
}
BENCHMARK(BM_WriterJob)
    ->ArgNames({"language", "record", "records"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}, {10'000, 100'000, 1'000'000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace carvelin
