#include "readers/feature_count.h"

#include <variant>

namespace carvelin {
namespace {

struct Kinds {
  std::optional<FeatureKind> operator()(const LineRecord&) const { return FeatureKind::kLine; }
  std::optional<FeatureKind> operator()(const WellSymbolRecord&) const { return FeatureKind::kWellSymbol; }
  std::optional<FeatureKind> operator()(const PointMarkerRecord&) const { return FeatureKind::kPointMarker; }
  std::optional<FeatureKind> operator()(const PolyRecord&) const { return FeatureKind::kContour; }
  std::optional<FeatureKind> operator()(const SymbolDefinition&) const { return std::nullopt; }
  std::optional<FeatureKind> operator()(const PenPath&) const { return FeatureKind::kPenPath; }
};

struct Vertices {
  std::size_t operator()(const LineRecord&) const { return 2; }
  std::size_t operator()(const WellSymbolRecord&) const { return 1; }
  std::size_t operator()(const PointMarkerRecord&) const { return 1; }
  std::size_t operator()(const PolyRecord& poly) const { return poly.points.size(); }
  std::size_t operator()(const SymbolDefinition&) const { return 0; }
  std::size_t operator()(const PenPath& path) const { return path.size(); }
};

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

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

std::optional<FeatureKind> KindOf(const JobFeature& feature) { return std::visit(Kinds(), feature); }

std::size_t FeatureCount::features() const {
  std::size_t features = 0;
  for (const std::size_t of_this_kind : of_kind) features += of_this_kind;
  return features;
}

void FeatureCount::Add(FeatureKind kind, std::size_t feature_vertices) {
  ++of_kind[static_cast<std::size_t>(kind)];
  vertices += feature_vertices;
}

void FeatureCount::Add(const JobFeature& feature) {
  if (const std::optional<FeatureKind> kind = KindOf(feature)) Add(*kind, std::visit(Vertices(), feature));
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

}  // namespace carvelin
