#include "companion/gis_features.h"

#include <charconv>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {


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
  return {kind, {Inches(at)}, SymbolKindName(kind_code), SymbolSizeInches(size_code)};
}

struct ToGis {
  std::optional<GisFeature> operator()(const LineRecord& line) const {
    return GisFeature{FeatureKind::kLine, {Inches(line.first), Inches(line.second)}, "", 0};
  }
  std::optional<GisFeature> operator()(const SymbolDefinition&) const { return std::nullopt; }
  std::optional<GisFeature> operator()(const WellSymbolRecord& symbol) const {
    return Symbol(FeatureKind::kWellSymbol, symbol.kind, symbol.size, symbol.at);
  }
  std::optional<GisFeature> operator()(const PointMarkerRecord& marker) const {
    return Symbol(FeatureKind::kPointMarker, marker.kind, marker.size, marker.at);
  }
  std::optional<GisFeature> operator()(const PolyRecord& poly) const {
    GisFeature contour{FeatureKind::kContour, {}, "", 0};
    for (const MapPoint& point : poly.points) contour.points.push_back(GisPosition(contour.kind, point));
    return contour;
  }
  std::optional<GisFeature> operator()(const PenPath& path) const {
    GisFeature feature{FeatureKind::kPenPath, {}, "", 0};
    for (const MapPoint& point : path) feature.points.push_back(GisPosition(feature.kind, point));
    return feature;
  }
};

struct KeptPointsOf {
  std::vector<MapPoint> operator()(const LineRecord& line) const { return {line.first, line.second}; }
  std::vector<MapPoint> operator()(const SymbolDefinition&) const { return {}; }
  std::vector<MapPoint> operator()(const WellSymbolRecord& symbol) const { return {symbol.at}; }
  std::vector<MapPoint> operator()(const PointMarkerRecord& marker) const { return {marker.at}; }
  std::vector<MapPoint> operator()(const PolyRecord& poly) const { return poly.points; }
  std::vector<MapPoint> operator()(const PenPath& path) const { return path; }
};

}  // namespace

std::string SymbolKindName(std::string_view kind_code) {
  const KindRow* row = SymbolCatalogue::FindKind(kind_code);
  return row ? TrimmedName(row->name) : "";
}

double SymbolSizeInches(std::string_view size_code) {
  double size = 0;
  if (const SizeRow* row = SymbolCatalogue::FindSize(size_code)) {
    std::from_chars(row->label.data(), row->label.data() + row->label.size(), size);
  }
  return size;
}

std::optional<GisFeature> GisFeatureOf(const JobFeature& feature) { return std::visit(ToGis(), feature); }

std::vector<MapPoint> KeptPoints(const JobFeature& feature) { return std::visit(KeptPointsOf(), feature); }

Position GisPosition(FeatureKind kind, MapPoint kept) {
  // A plotter's pen paths are kept in counts, the records of a graphics
  // file in inches.
  if (kind == FeatureKind::kPenPath) return {Decimal(kept.x) / kCountsPerInch, Decimal(kept.y) / kCountsPerInch};
  return Inches(kept);
}

GisAttributes GisAttributesOf(const FeatureAttributes& set) {
  GisAttributes attributes{std::nullopt, set.name};
  if (set.elevation) attributes.elevation = Decimal(*set.elevation);
  return attributes;
}

std::string FeatureName(const GisFeature& feature, std::size_t number) {
  return "feature " + std::to_string(number) + " (a " + std::string(KindName(feature.kind)) + ")";
}

}  // namespace carvelin
