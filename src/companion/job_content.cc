#include "companion/job_content.h"

#include <algorithm>
#include <functional>
#include <variant>
#include <vector>

#include "text/number_text.h"

namespace carvelin {
namespace {

constexpr float kCountsPerInch = 1000;

using FeatureVisit = std::function<void(FeatureKind kind, const std::vector<MapPoint>& inches)>;

// Each feature of `job` in file order with its vertices in inches;
// definition blocks draw symbols and are no features of their own.
void VisitFeatures(const Job& job, const FeatureVisit& visit) {
  if (const auto* plotter = std::get_if<PlotterJob>(&job)) {
    for (const PenPath& path : plotter->paths) {
      std::vector<MapPoint> inches;
      for (const MapPoint& point : path) inches.push_back({point.x / kCountsPerInch, point.y / kCountsPerInch});
      visit(FeatureKind::kPenPath, inches);
    }
    return;
  }
  for (const AsciiRecord& record : std::get<AsciiJob>(job).records) {
    if (const auto* line = std::get_if<LineRecord>(&record)) {
      visit(FeatureKind::kLine, {line->first, line->second});
    } else if (const auto* symbol = std::get_if<WellSymbolRecord>(&record)) {
      visit(FeatureKind::kWellSymbol, {symbol->at});
    } else if (const auto* marker = std::get_if<PointMarkerRecord>(&record)) {
      visit(FeatureKind::kPointMarker, {marker->at});
    } else if (const auto* poly = std::get_if<PolyRecord>(&record)) {
      visit(FeatureKind::kContour, poly->points);
    }
  }
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string LanguageName(Language language) {
  switch (language) {
    case Language::kAsciiGraphics: return "ASCII graphics";
    case Language::kHpgl: return "HPGL";
    case Language::kDmpl: return "DMPL";
  }
  return "";
}

Language LanguageOf(const Job& job) {
  const auto* plotter = std::get_if<PlotterJob>(&job);
  return plotter ? plotter->language : Language::kAsciiGraphics;
}

std::string Inches(float value) { return NumberText::Trimmed(value); }

}  // namespace

std::string_view KindName(FeatureKind kind) {
  switch (kind) {
    case FeatureKind::kLine: return "line";
    case FeatureKind::kContour: return "contour";
    case FeatureKind::kWellSymbol: return "well symbol";
    case FeatureKind::kPointMarker: return "point marker";
    case FeatureKind::kPenPath: return "pen path";
  }
  return "";
}

void FeatureCount::Add(FeatureKind kind, std::size_t feature_vertices) {
  ++of_kind[static_cast<std::size_t>(kind)];
  vertices += feature_vertices;
}

std::string CountText(const FeatureCount& count) {
  std::string text;
  for (std::size_t kind = 0; kind < kFeatureKinds; ++kind) {
    if (count.of_kind[kind] == 0) continue;
    const std::string name(KindName(static_cast<FeatureKind>(kind)));
    text += (text.empty() ? "" : ", ") + Counted(count.of_kind[kind], name, name + "s");
  }
  if (text.empty()) return "no features";
  return text + "; " + Counted(count.vertices, "vertex", "vertices");
}

FeatureCount CountFeatures(const Job& job) {
  FeatureCount count;
  VisitFeatures(job, [&count](FeatureKind kind, const std::vector<MapPoint>& inches) {
    count.Add(kind, inches.size());
  });
  return count;
}

std::optional<InchExtent> FeatureExtent(const Job& job) {
  std::optional<InchExtent> extent;
  VisitFeatures(job, [&extent](FeatureKind, const std::vector<MapPoint>& inches) {
    for (const MapPoint& point : inches) {
      if (!extent) extent = InchExtent{point, point};
      extent->min = {std::min(extent->min.x, point.x), std::min(extent->min.y, point.y)};
      extent->max = {std::max(extent->max.x, point.x), std::max(extent->max.y, point.y)};
    }
  });
  return extent;
}

std::string ContentReport(const Job& job, bool ended) {
  std::string report = "language: " + LanguageName(LanguageOf(job)) + "\n";
  report += "features: " + CountText(CountFeatures(job)) + "\n";
  if (const std::optional<InchExtent> extent = FeatureExtent(job)) {
    report += "extent: " + Inches(extent->min.x) + " to " + Inches(extent->max.x) + " inches across, " +
              Inches(extent->min.y) + " to " + Inches(extent->max.y) + " inches up\n";
  }
  report += ended ? "ended: yes\n" : "ended: no, the job's end is missing\n";
  return report;
}

}  // namespace carvelin
