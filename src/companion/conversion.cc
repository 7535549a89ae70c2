/*
 * Rewrites a job's features in another of the digitizer's languages and picks that language from
 * the output file's name. A target creates the file and has the job converted into it, and the
 * file is committed only after the conversion returns. The conversion builds the language's
 * writer, then sends each feature through a visitor that calls the writer as digitizing would.
 * Inch coordinates are scaled to counts on the way, while pen paths pass unscaled. The remaining
 * functions look targets up by ending and word the messages about them.
 */
#include "companion/conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

#include "ascgraph/ascgraph.h"
#include "catalogue/symbol_catalogue.h"
#include "catalogue/symbol_selection.h"
#include "companion/file_name.h"
#include "output/ascii_graphics_writer.h"
#include "output/dmpl_writer.h"
#include "output/hpgl_writer.h"
#include "text/number_text.h"

namespace carvelin {
namespace {


// The tablet counts that the ASCII graphics writer turns into these very
// inches, where a neighbour of the plain product does; the file keeps
// seven digits, so any of them is as near as the file can tell.
float Counts(float inches) {
  // For example, 16.512 inches become 16512 counts, and the writer's division brings the inches
  // back.
  const float counts = inches * kCountsPerInch;
  // A finite value can still overflow here: 1E+38 inches times 1000 is beyond a float's range and
  // becomes infinite.
  if (!std::isfinite(counts)) {
    throw ConversionError("the coordinate " + NumberText::Trimmed(inches) +
                          " inches is beyond the plotter's units");
  }
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  // The plain product stands first and wins whenever it divides back exactly; the floats just
  // below and just above it are tried only after that.
  for (const float candidate :
       {counts, std::nextafter(counts, -kInfinity), std::nextafter(counts, kInfinity)}) {
    if (candidate / kCountsPerInch == inches) return candidate;
  }
  return counts;
}

MapPoint Counts(MapPoint inches) { return {Counts(inches.x), Counts(inches.y)}; }

// Digitizes a job's features again, in the order they stand.
template <typename Writer>
class Replay {
 public:
  // The writer is kept by reference and must outlive the replay. The visitor needs a call operator
  // for every kind of feature, or the visit in WriteJob does not compile.
  explicit Replay(Writer& writer) : writer_(writer) {}

  void operator()(const LineRecord& line) {
    writer_.LineSegment(Counts(line.first), Counts(line.second));
  }
  // The block stood where the operator chose the symbol.
  void operator()(const SymbolDefinition& block) {
    // Only the choice is passed on, rebuilt from the kind and size codes, so a block that no
    // symbol uses still keeps its place in the output.
    writer_.WellSymbolChosen(SymbolCatalogue::ChoiceOf(block.kind, block.size));
  }
  void operator()(const WellSymbolRecord& symbol) {
    writer_.WellSymbol(SymbolCatalogue::ChoiceOf(symbol.kind, symbol.size), Counts(symbol.at));
  }
  void operator()(const PointMarkerRecord& marker) {
    writer_.PointMarker(SymbolCatalogue::ChoiceOf(marker.kind, marker.size), Counts(marker.at));
  }
  void operator()(const PolyRecord& poly) {
    // The vector is reused from one polyline to the next. Without the clearing, each contour would
    // begin with the points of those before it.
    points_.clear();
    for (const MapPoint& p : poly.points) points_.push_back(Counts(p));
    writer_.Contour(points_);
  }
  // Path points are already in counts, so they skip the scaling. The overload is chosen at compile
  // time from the writer's type.
  void operator()(const PenPath& path) { DrawPenPath(path, writer_); }

 private:
  static void DrawPenPath(const PenPath& path, PlotterWriter& writer) { writer.DrawPath(path); }
  // ASCII graphics has no pen paths: every drawn segment becomes a line.
  static void DrawPenPath(const PenPath& path, AsciiGraphicsWriter& writer) {
    // Starting at 1 pairs each point with the one before it: three points give two lines, and an
    // empty or single-point path gives none.
    for (std::size_t i = 1; i < path.size(); ++i) writer.LineSegment(path[i - 1], path[i]);
  }

  Writer& writer_;
  std::vector<MapPoint> points_;
};

// The header has to come before the features and the trailer after them. An exception during the
// pass leaves the trailer unwritten.
template <typename Writer>
void WriteJob(JobSource& job, Writer& writer) {
  writer.Header();
  Replay<Writer> replay(writer);
  job.Pass([&](const JobFeature& feature) { std::visit(replay, feature); });
  writer.Trailer();
}

// Text for an output file. The file takes its name only when complete, so
// the records need not reach it one by one as they do the digitizer's.
class FileOutput : public TextOutput {
 public:
  explicit FileOutput(FileWriter& file) : file_(file) {}

  void Write(std::string_view text) override {
    file_.Write(text);
    // Counts the characters since the last EndLine, so `text` should hold no line ends of its own.
    column_ += static_cast<int>(text.size());
  }
  void EndLine() override {
    file_.Write("\r\n");
    column_ = 0;
  }
  int Column() const override { return column_; }

 private:
  FileWriter& file_;
  int column_ = 0;
};

// Holds views of its endings and names, not copies, so what they point to must live as long as the
// target; the constants below do.
class TextTarget : public ConversionTarget {
 public:
  TextTarget(std::span<const std::string_view> extensions, Language language, std::string_view format,
             std::string_view system)
      : extensions_(extensions), language_(language), format_(format), system_(system) {}
  std::span<const std::string_view> extensions() const override { return extensions_; }
  OutputSummary Write(JobSource& job, const std::string& name, WholeFiles& files,
                      std::ostream&) const override {
    const std::unique_ptr<FileWriter> file = files.Create(name);
    FileOutput out(*file);
    ConvertJob(job, language_, out);
    // Reached only when the conversion has not thrown, so a failed job never gets the file its
    // name.
    file->Commit();
    return {std::string(format_), std::string(system_), job.count()};
  }

 private:
  std::span<const std::string_view> extensions_;
  Language language_;
  std::string_view format_;
  std::string_view system_;
};

// The plotter languages also go by the names that plotter drivers give
// their files.
constexpr std::string_view kAsciiExtensions[] = {"asc"};
// The first ending identifies the target and is the one that lookup by extension accepts.
constexpr std::string_view kHpglExtensions[] = {"hpgl", "plt", "hpg"};
constexpr std::string_view kDmplExtensions[] = {"dmpl", "dmp"};
constexpr std::string_view kPlotterUnits = "in plotter units (1000 to the inch)";
const TextTarget kAsciiTarget(kAsciiExtensions, Language::kAsciiGraphics, "ASCII graphics", "in tablet inches");
const TextTarget kHpglTarget(kHpglExtensions, Language::kHpgl, "HPGL", kPlotterUnits);
const TextTarget kDmplTarget(kDmplExtensions, Language::kDmpl, "DMPL", kPlotterUnits);
// Messages list the endings in this order.
const ConversionTarget* const kTargets[] = {&kAsciiTarget, &kHpglTarget, &kDmplTarget};

}  // namespace

// The scale or symbol library is built anew for each call, so no state carries over from an
// earlier job. It is declared before its writer and therefore outlives it.
void ConvertJob(JobSource& job, Language language, TextOutput& out) {
  if (language == Language::kAsciiGraphics) {
    Ascgraph library(out);
    AsciiGraphicsWriter writer(out, library);
    WriteJob(job, writer);
  } else if (language == Language::kHpgl) {
    SymbolScale scale;
    HpglWriter writer(out, scale);
    WriteJob(job, writer);
  } else {
    SymbolScale scale;
    DmplWriter writer(out, scale);
    WriteJob(job, writer);
  }
}

ConversionTargets LanguageTargets() { return kTargets; }

std::string SummaryLine(const std::string& name, const OutputSummary& summary) {
  return "wrote " + name + ", " + summary.format + " " + summary.system + ": " + CountText(summary.features);
}

// The first target with a matching ending wins. "JOB.HPGL" finds the HPGL target, while
// "dir.asc/job" finds none because the dot belongs to the directory.
const ConversionTarget* FindConversionTarget(std::string_view name, ConversionTargets targets) {
  const std::string extension = LowerCaseExtension(name);
  for (const ConversionTarget* target : targets) {
    const auto endings = target->extensions();
    if (std::find(endings.begin(), endings.end(), extension) != endings.end()) return target;
  }
  return nullptr;
}

// Compares exactly and with the usual ending alone: "hpgl" is found, "plt" gives null.
const ConversionTarget* FindConversionTargetByExtension(std::string_view extension, ConversionTargets targets) {
  for (const ConversionTarget* target : targets) {
    if (target->extension() == extension) return target;
  }
  return nullptr;
}

// Each target needs at least one ending. For HPGL the entry grows from "hpgl" to "hpgl (.plt" to
// "hpgl (.plt, .hpg" and is then closed; ExtensionList adds the leading dot.
std::string ConversionExtensions(ConversionTargets targets, std::span<const std::string_view> more) {
  std::vector<std::string> extensions;
  for (const ConversionTarget* target : targets) {
    const auto endings = target->extensions();
    std::string entry(endings.front());
    for (std::size_t j = 1; j < endings.size(); ++j) entry += (j == 1 ? " (." : ", .") + std::string(endings[j]);
    extensions.push_back(endings.size() > 1 ? entry + ")" : entry);
  }
  extensions.insert(extensions.end(), more.begin(), more.end());
  return ExtensionList(extensions);
}

std::string ExtensionList(std::span<const std::string> extensions) {
  std::string text;
  const std::size_t count = extensions.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Only the last entry is joined with "or": three give ".a, .b or .c", two give ".a or .b", and
    // a single one has no separator. No entries give empty text.
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += "." + extensions[i];
  }
  return text;
}

}  // namespace carvelin
