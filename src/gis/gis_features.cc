#include "gis/gis_features.h"

#include <charconv>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

constexpr double kCountsPerInch = 1000;

// The decimal number the file wrote, which a float's nearest double is not
// (3.048687 rather than 3.0486869812011719).
double Decimal(float value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  double decimal = 0;
  std::from_chars(text, written.ptr, decimal);
  return decimal;
}

Position Inches(MapPoint point) { return {Decimal(point.x), Decimal(point.y)}; }

// The catalogue's names carry the blanks of the screen's columns.
std::string TrimmedName(std::string_view name) {
  const std::size_t end = name.find_last_not_of(' ');
  return std::string(name.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

GisFeature Symbol(FeatureKind kind, const std::string& kind_code, const std::string& size_code,
                  MapPoint at) {
  GisFeature feature{kind, {Inches(at)}, "", 0};
  if (const KindRow* row = SymbolCatalogue::FindKind(kind_code)) feature.symbol = TrimmedName(row->name);
  if (const SizeRow* row = SymbolCatalogue::FindSize(size_code)) {
    std::from_chars(row->label.data(), row->label.data() + row->label.size(), feature.size);
  }
  return feature;
}

class FeatureCollector {
 public:
  explicit FeatureCollector(std::vector<GisFeature>& features) : features_(features) {}

  void operator()(const LineRecord& line) {
    features_.push_back({FeatureKind::kLine, {Inches(line.first), Inches(line.second)}, "", 0});
  }
  void operator()(const SymbolDefinition&) {}
  void operator()(const WellSymbolRecord& symbol) {
    features_.push_back(Symbol(FeatureKind::kWellSymbol, symbol.kind, symbol.size, symbol.at));
  }
  void operator()(const PointMarkerRecord& marker) {
    features_.push_back(Symbol(FeatureKind::kPointMarker, marker.kind, marker.size, marker.at));
  }
  void operator()(const PolyRecord& poly) {
    GisFeature contour{FeatureKind::kContour, {}, "", 0};
    for (const MapPoint& point : poly.points) contour.points.push_back(Inches(point));
    if (!contour.points.empty()) features_.push_back(std::move(contour));
  }

 private:
  std::vector<GisFeature>& features_;
};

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

std::vector<GisFeature> FeaturesOf(const Job& job) {
  std::vector<GisFeature> features;
  if (const auto* plotter = std::get_if<PlotterJob>(&job)) {
    for (const PenPath& path : plotter->paths) {
      GisFeature feature{FeatureKind::kPenPath, {}, "", 0};
      for (const MapPoint& point : path) {
        feature.points.push_back({Decimal(point.x) / kCountsPerInch, Decimal(point.y) / kCountsPerInch});
      }
      if (!feature.points.empty()) features.push_back(std::move(feature));
    }
    return features;
  }
  FeatureCollector collect(features);
  for (const AsciiRecord& record : std::get<AsciiJob>(job).records) std::visit(collect, record);
  return features;
}

std::string FeatureName(const GisFeature& feature, std::size_t number) {
  return "feature " + std::to_string(number) + " (a " + std::string(KindName(feature.kind)) + ")";
}

std::size_t VertexCount(const std::vector<GisFeature>& features) {
  std::size_t count = 0;
  for (const GisFeature& feature : features) count += feature.points.size();
  return count;
}

}  // namespace carvelin
