#include "view/feature_items.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "catalogue/symbol_catalogue.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

void AppendPoint(std::string& json, MapPoint point) {
  AppendJsonNumber(json, point.x);
  json += ',';
  AppendJsonNumber(json, point.y);
}

void AppendShape(std::string& json, const Shape& shape) {
  if (shape.kind == Shape::Kind::kArc) {
    json += "{\"arc\":[";
    AppendPoint(json, shape.points.front());
    for (const float value : {shape.radius, shape.start_angle, shape.end_angle}) {
      json += ',';
      AppendJsonNumber(json, value);
    }
    json += ']';
  } else {
    json += "{\"points\":[";
    for (std::size_t i = 0; i < shape.points.size(); ++i) {
      if (i > 0) json += ',';
      AppendPoint(json, shape.points[i]);
    }
    json += ']';
    if (shape.closed) json += ",\"closed\":true";
  }
  if (shape.filled) json += ",\"filled\":true";
  json += '}';
}

void AppendShapes(std::string& json, const std::vector<Shape>& shapes) {
  json += "\"shapes\":[";
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (i > 0) json += ',';
    AppendShape(json, shapes[i]);
  }
  json += ']';
}

std::string KindField(FeatureKind kind) {
  std::string json = "{\"kind\":";
  AppendJsonString(json, KindName(kind));
  return json;
}

}  // namespace

FeatureItems::FeatureItems()
    : drawer_(ShapesOfFeatures([this](const Shape& shape) { shapes_.push_back(shape); })) {}

void FeatureItems::Add(const JobFeature& feature, const ItemSink& sink) {
  const auto emit = [&](FeatureKind kind, std::string item) {
    ++counts_[static_cast<int>(kind)];
    sink(std::move(item));
  };
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          emit(FeatureKind::kLine, Drawn(FeatureKind::kLine, feature));
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          emit(FeatureKind::kContour, Drawn(FeatureKind::kContour, feature));
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          emit(FeatureKind::kPenPath, Drawn(FeatureKind::kPenPath, feature));
        } else if constexpr (std::is_same_v<Record, SymbolDefinition>) {
          // Kept for the symbols after it; a block of the same name again
          // is the drawing of the symbols after that one.
          drawer_(feature);
          stamps_.erase("symbol " + record.name);
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord>) {
          const std::string key = "symbol " + std::string(*SymbolCatalogue::DefinitionName(record.kind, record.size));
          emit(FeatureKind::kWellSymbol, Stamped(FeatureKind::kWellSymbol, key,
                                                 WellSymbolRecord{record.kind, record.size, {}}, record.at, sink));
        } else {
          static_assert(std::is_same_v<Record, PointMarkerRecord>);
          emit(FeatureKind::kPointMarker,
               Stamped(FeatureKind::kPointMarker, "marker " + record.kind + "/" + record.size,
                       PointMarkerRecord{record.kind, record.size, {}}, record.at, sink));
        }
      },
      feature);
}

std::string FeatureItems::StillDrawn(const PenPath& path) { return Drawn(FeatureKind::kPenPath, path); }

const std::vector<Shape>& FeatureItems::ShapesOf(const JobFeature& feature) {
  shapes_.clear();
  drawer_(feature);
  return shapes_;
}

std::string FeatureItems::Drawn(FeatureKind kind, const JobFeature& feature) {
  std::string json = KindField(kind) + ',';
  AppendShapes(json, ShapesOf(feature));
  return json + '}';
}

std::string FeatureItems::Stamped(FeatureKind kind, const std::string& key, const JobFeature& drawing,
                                  MapPoint at, const ItemSink& sink) {
  auto [stamp, is_new] = stamps_.try_emplace(key, last_stamp_ + 1);
  if (is_new) {
    ++last_stamp_;
    std::string json = "{\"stamp\":" + std::to_string(stamp->second) + ",";
    AppendShapes(json, ShapesOf(drawing));
    sink(json + '}');
  }
  std::string json = KindField(kind) + ",\"stamp\":" + std::to_string(stamp->second) + ",\"at\":[";
  AppendPoint(json, at);
  return json + "]}";
}

}  // namespace carvelin
