#include "view/feature_items.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "catalogue/symbol_catalogue.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

constexpr std::string_view kKindNames[kFeatureKinds] = {"line", "contour", "well symbol",
                                                       "point marker", "pen path"};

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

void AppendShapes(std::string& json, const Picture& picture) {
  json += "\"shapes\":[";
  for (std::size_t i = 0; i < picture.shapes.size(); ++i) {
    if (i > 0) json += ',';
    AppendShape(json, picture.shapes[i]);
  }
  json += ']';
}

std::string DrawnItem(FeatureKind kind, const Picture& picture) {
  std::string json = "{\"kind\":";
  AppendJsonString(json, FeatureKindName(kind));
  json += ',';
  AppendShapes(json, picture);
  json += '}';
  return json;
}

std::string StampedItem(FeatureKind kind, int stamp, MapPoint at) {
  std::string json = "{\"kind\":";
  AppendJsonString(json, FeatureKindName(kind));
  json += ",\"stamp\":" + std::to_string(stamp) + ",\"at\":[";
  AppendPoint(json, at);
  json += "]}";
  return json;
}

// One record drawn as carvelin-plot draws a file that holds it alone.
template <typename Record>
Picture Drawn(Record record) {
  return PictureOf(AsciiJob{{AsciiRecord(std::move(record))}});
}

}  // namespace

std::string_view FeatureKindName(FeatureKind kind) { return kKindNames[static_cast<int>(kind)]; }

void FeatureItems::Add(const JobFeature& feature, const ItemSink& sink) {
  const auto emit = [&](FeatureKind kind, std::string item) {
    ++counts_[static_cast<int>(kind)];
    sink(std::move(item));
  };
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          emit(FeatureKind::kLine, DrawnItem(FeatureKind::kLine, Drawn(record)));
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          emit(FeatureKind::kContour, DrawnItem(FeatureKind::kContour, Drawn(record)));
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          // Both plotter languages draw a pen path alike.
          emit(FeatureKind::kPenPath,
               DrawnItem(FeatureKind::kPenPath, PictureOf(PlotterJob{Language::kHpgl, {record}})));
        } else if constexpr (std::is_same_v<Record, SymbolDefinition>) {
          // A block of the same name drawn again replaces the one before,
          // for the symbols after it.
          definitions_[record.name] = record;
          stamps_.erase("symbol " + record.name);
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord>) {
          const std::string name(*SymbolCatalogue::DefinitionName(record.kind, record.size));
          const int stamp = StampOf("symbol " + name, [&] {
            return PictureOf(AsciiJob{{definitions_.at(name), WellSymbolRecord{record.kind, record.size, {}}}});
          }, sink);
          emit(FeatureKind::kWellSymbol, StampedItem(FeatureKind::kWellSymbol, stamp, record.at));
        } else {
          static_assert(std::is_same_v<Record, PointMarkerRecord>);
          const int stamp = StampOf("marker " + record.kind + "/" + record.size, [&] {
            return Drawn(PointMarkerRecord{record.kind, record.size, {}});
          }, sink);
          emit(FeatureKind::kPointMarker, StampedItem(FeatureKind::kPointMarker, stamp, record.at));
        }
      },
      feature);
}

int FeatureItems::StampOf(const std::string& key, const std::function<Picture()>& draw,
                          const ItemSink& sink) {
  if (const auto found = stamps_.find(key); found != stamps_.end()) return found->second;
  const int stamp = ++last_stamp_;
  stamps_[key] = stamp;
  std::string json = "{\"stamp\":" + std::to_string(stamp) + ",";
  AppendShapes(json, draw());
  json += '}';
  sink(std::move(json));
  return stamp;
}

}  // namespace carvelin
