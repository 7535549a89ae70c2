#pragma once

// What the tests of the readers and of the companion programs share: jobs
// written by the digitizer's own writers, and a readable account of what a
// reader made of a file, with every number at the file's own precision.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "catalogue/symbol_selection.h"
#include "geometry/alignment.h"
#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/feature_writer.h"
#include "output/hpgl_writer.h"
#include "readers/job.h"
#include "readers/job_source.h"
#include "readers/job_stream.h"
#include "text/number_text.h"
#include "text/string_output.h"

namespace carvelin {

// A whole job in memory, for tests that look at every record at once.
using AsciiRecord =
    std::variant<LineRecord, WellSymbolRecord, PointMarkerRecord, PolyRecord, SymbolDefinition>;

// Every record of an ASCII graphics file before the end record, in file
// order.
struct AsciiJob {
  std::vector<AsciiRecord> records;
};

// What a plotter file draws: its pen-down paths in drawing order.
struct PlotterJob {
  Language language;
  std::vector<PenPath> paths;
};

using Job = std::variant<AsciiJob, PlotterJob>;

// Every feature of a whole file, read through JobStream: a file cut short
// gives the features it completed. Throws ReadError as the stream does.
inline Job ReadJob(std::string_view bytes) {
  AsciiJob ascii;
  PlotterJob plotter;
  const FeatureSink collect = [&](const JobFeature& feature) {
    std::visit(
        [&](const auto& record) {
          if constexpr (std::is_same_v<std::decay_t<decltype(record)>, PenPath>) {
            plotter.paths.push_back(record);
          } else {
            ascii.records.emplace_back(record);
          }
        },
        feature);
  };
  JobStream stream;
  stream.Feed(bytes, collect);
  stream.Finish(collect);
  if (*stream.language() == Language::kAsciiGraphics) return ascii;
  plotter.language = *stream.language();
  return plotter;
}

}  // namespace carvelin

namespace carvelin::job_test {

using Features = std::function<void(FeatureWriter&)>;

// The file of one job in `language` whose features `features` writes, as
// the first job of a run writes it.
inline std::string WriteJob(Language language, const Features& features) {
  StringOutput out;
  Ascgraph library(out);
  SymbolScale scale;
  std::unique_ptr<FeatureWriter> writer;
  if (language == Language::kAsciiGraphics) writer = std::make_unique<AsciiGraphicsWriter>(out, library);
  if (language == Language::kHpgl) writer = std::make_unique<HpglWriter>(out, scale);
  if (language == Language::kDmpl) writer = std::make_unique<DmplWriter>(out, scale);
  writer->Header();
  features(*writer);
  writer->Trailer();
  return out.text();
}

// A job's file held in memory, read in pieces as a file on the disk is.
inline JobSource SourceOf(std::string bytes) {
  return JobSource([bytes = std::move(bytes)](const JobSource::Pieces& piece) {
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) piece(std::string_view(bytes).substr(at, kPiece));
  });
}

// A symbol choice as the symbol menu leaves it.
inline SymbolSelection Selection(const std::string& kind, const std::string& size) {
  SymbolSelection selection;
  selection.kind = kind;
  selection.size = size;
  if (auto name = SymbolCatalogue::DefinitionName(kind, size)) selection.definition_name = *name;
  if (auto code = SymbolCatalogue::MarkerCode(kind)) selection.marker_code = *code;
  if (auto* row = SymbolCatalogue::FindSize(size)) selection.marker_size = row->marker_size;
  return selection;
}

// A well symbol or point marker as symbol digitizing places it: a well
// symbol's choice first, then the symbol.
inline void Place(FeatureWriter& writer, const std::string& kind, const std::string& size,
                  MapPoint at) {
  const SymbolSelection selection = Selection(kind, size);
  const KindRow* row = SymbolCatalogue::FindKind(kind);
  if (row->symbol_class == SymbolClass::kWellSymbol) {
    writer.WellSymbolChosen(selection);
    writer.WellSymbol(selection, at);
  } else {
    writer.PointMarker(selection, at);
  }
}

// The sample map of the demonstration (samples/demo.tablet): two roads, two
// oil producers, a dry hole, a diamond, three contours, all through the
// demonstration's alignment.
inline void SampleMap(FeatureWriter& writer) {
  const Alignment alignment = AlignmentOf(2000, 2000, 12000, 2500);
  auto map = [&](float x, float y) { return MapTransform(alignment, x, y); };
  writer.LineSegment(map(3000, 3000), map(9000, 3300));
  writer.LineSegment(map(9000, 3300), map(9200, 7000));
  Place(writer, "3", "2", map(4000, 5000));
  Place(writer, "3", "2", map(6500, 6200));
  Place(writer, "1", "3", map(7600, 4200));
  Place(writer, "11", "2", map(10500, 5600));
  const std::vector<std::vector<std::pair<float, float>>> contours = {
      {{300, 400}, {350, 420}, {400, 450}, {450, 470}, {500, 480}, {550, 470},
       {600, 450}, {650, 420}, {700, 400}, {800, 380}, {850, 390}},
      {{300, 600}, {400, 640}, {500, 660}, {600, 650}, {700, 620}, {800, 600}},
      {{350, 800}, {450, 820}, {550, 815}}};
  for (const auto& contour : contours) {
    std::vector<MapPoint> points;
    // Streamed in hundredths of an inch.
    for (const auto& [x, y] : contour) points.push_back(map(x * 10, y * 10));
    writer.Contour(points);
  }
}

inline std::string Text(MapPoint point) {
  return NumberText::Trimmed(point.x) + "," + NumberText::Trimmed(point.y);
}

inline std::string Text(const std::vector<MapPoint>& points) {
  std::string text;
  for (const MapPoint& point : points) text += " " + Text(point);
  return text;
}

// The language a stream tells from the file's first bytes.
inline Language LanguageOf(std::string_view bytes) {
  JobStream stream;
  const FeatureSink ignore = [](const JobFeature&) {};
  stream.Feed(bytes, ignore);
  stream.Finish(ignore);
  return *stream.language();
}

// One line for a record or a pen path.
inline std::string Describe(const JobFeature& feature) {
  std::string text;
  if (const auto* path = std::get_if<PenPath>(&feature)) {
    text += "path" + Text(*path);
  } else if (const auto* line = std::get_if<LineRecord>(&feature)) {
    text += "line " + Text(line->first) + " " + Text(line->second);
  } else if (const auto* well = std::get_if<WellSymbolRecord>(&feature)) {
    text += "symbol " + well->kind + "/" + well->size + " " + Text(well->at);
  } else if (const auto* marker = std::get_if<PointMarkerRecord>(&feature)) {
    text += "ptmark " + marker->kind + "/" + marker->size + " " + Text(marker->at);
  } else if (const auto* poly = std::get_if<PolyRecord>(&feature)) {
    text += "poly" + Text(poly->points);
  } else {
    const auto& block = std::get<SymbolDefinition>(feature);
    text += "symdef " + block.kind + "/" + block.size + " " + block.name;
  }
  return text + "\n";
}

// One line per record or pen path.
inline std::string Describe(const Job& job) {
  std::string text;
  if (const auto* plotter = std::get_if<PlotterJob>(&job)) {
    for (const PenPath& path : plotter->paths) text += Describe(JobFeature(path));
    return text;
  }
  for (const AsciiRecord& record : std::get<AsciiJob>(job).records) {
    text += std::visit([](const auto& r) { return Describe(JobFeature(r)); }, record);
  }
  return text;
}

}  // namespace carvelin::job_test
