#include "view/feature_items.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "catalogue/symbol_catalogue.h"
#include "view/item_bytes.h"
#include "view/json_text.h"

namespace carvelin {
namespace {

// An item's first byte: the kind of its feature, and whether it is placed
// through a stamp; or that it is a stamp.
constexpr std::uint8_t kKindBits = 0x07;
constexpr std::uint8_t kPlaced = 0x08;
constexpr std::uint8_t kStamp = 0x10;
// A shape's first byte.
constexpr std::uint8_t kArc = 0x01;
constexpr std::uint8_t kClosed = 0x02;
constexpr std::uint8_t kFilled = 0x04;

std::uint8_t TakeByte(std::string_view& bytes) {
  const auto byte = static_cast<std::uint8_t>(bytes.front());
  bytes.remove_prefix(1);
  return byte;
}

void AppendPoint(std::string& item, MapPoint point) {
  AppendFloat(item, point.x);
  AppendFloat(item, point.y);
}

void AppendShapes(std::string& item, const std::vector<Shape>& shapes) {
  AppendCount(item, shapes.size());
  for (const Shape& shape : shapes) {
    const bool arc = shape.kind == Shape::Kind::kArc;
    item += static_cast<char>((arc ? kArc : 0) | (shape.closed ? kClosed : 0) | (shape.filled ? kFilled : 0));
    if (arc) {
      AppendPoint(item, shape.points.front());
      for (const float value : {shape.radius, shape.start_angle, shape.end_angle}) AppendFloat(item, value);
    } else {
      AppendCount(item, shape.points.size());
      for (const MapPoint point : shape.points) AppendPoint(item, point);
    }
  }
}

// `count` numbers of `item`, as a JSON list's items.
void AppendNumbersJson(std::string& json, std::string_view& item, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) json += ',';
    AppendJsonNumber(json, TakeFloat(item));
  }
}

void AppendShapesJson(std::string& json, std::string_view& item) {
  json += "\"shapes\":[";
  const std::size_t shapes = TakeCount(item);
  for (std::size_t i = 0; i < shapes; ++i) {
    if (i > 0) json += ',';
    const std::uint8_t flags = TakeByte(item);
    if ((flags & kArc) != 0) {
      json += "{\"arc\":[";
      AppendNumbersJson(json, item, 5);
      json += ']';
    } else {
      json += "{\"points\":[";
      AppendNumbersJson(json, item, 2 * TakeCount(item));
      json += ']';
      if ((flags & kClosed) != 0) json += ",\"closed\":true";
    }
    if ((flags & kFilled) != 0) json += ",\"filled\":true";
    json += '}';
  }
  json += ']';
}

// Widens `extent` to hold the rectangle from `low` to `high`.
void Include(std::optional<Extent>& extent, MapPoint low, MapPoint high) {
  if (!extent) extent = Extent{low, high};
  extent->min = {std::min(extent->min.x, low.x), std::min(extent->min.y, low.y)};
  extent->max = {std::max(extent->max.x, high.x), std::max(extent->max.y, high.y)};
}

std::optional<Extent> ExtentOf(const std::vector<Shape>& shapes) {
  std::optional<Extent> extent;
  for (const Shape& shape : shapes) {
    const float r = shape.kind == Shape::Kind::kArc ? shape.radius : 0;
    for (const MapPoint p : shape.points) Include(extent, {p.x - r, p.y - r}, {p.x + r, p.y + r});
  }
  return extent;
}

std::string KindByte(FeatureKind kind, std::uint8_t flags = 0) {
  return std::string(1, static_cast<char>(static_cast<std::uint8_t>(kind) | flags));
}

// The item of a feature drawn where it is.
std::string DrawnItem(FeatureKind kind, const std::vector<Shape>& shapes) {
  std::string item = KindByte(kind);
  AppendShapes(item, shapes);
  return item;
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

std::string FeatureItems::StillDrawn(const PenPath& path) { return DrawnItem(FeatureKind::kPenPath, ShapesOf(path)); }

const std::vector<Shape>& FeatureItems::ShapesOf(const JobFeature& feature) {
  shapes_.clear();
  drawer_(feature);
  return shapes_;
}

std::string FeatureItems::Drawn(FeatureKind kind, const JobFeature& feature) {
  const std::vector<Shape>& shapes = ShapesOf(feature);
  if (const std::optional<Extent> drawn = ExtentOf(shapes)) Include(extent_, drawn->min, drawn->max);
  return DrawnItem(kind, shapes);
}

std::string FeatureItems::Stamped(FeatureKind kind, const std::string& key, const JobFeature& drawing,
                                  MapPoint at, const ItemSink& sink) {
  auto [stamp, is_new] = stamps_.try_emplace(key, Stamp{last_stamp_ + 1, std::nullopt});
  if (is_new) {
    ++last_stamp_;
    std::string item(1, static_cast<char>(kStamp));
    AppendCount(item, static_cast<std::size_t>(stamp->second.number));
    const std::vector<Shape>& shapes = ShapesOf(drawing);
    AppendShapes(item, shapes);
    stamp->second.extent = ExtentOf(shapes);
    sink(std::move(item));
  }
  if (const std::optional<Extent>& drawn = stamp->second.extent) {
    Include(extent_, {drawn->min.x + at.x, drawn->min.y + at.y}, {drawn->max.x + at.x, drawn->max.y + at.y});
  }
  std::string item = KindByte(kind, kPlaced);
  AppendCount(item, static_cast<std::size_t>(stamp->second.number));
  AppendPoint(item, at);
  return item;
}

void AppendItemJson(std::string& json, std::string_view item) {
  const std::uint8_t first = TakeByte(item);
  if (first == kStamp) {
    json += "{\"stamp\":";
    AppendJsonInteger(json, static_cast<long long>(TakeCount(item)));
    json += ',';
  } else {
    json += "{\"kind\":";
    AppendJsonString(json, KindName(static_cast<FeatureKind>(first & kKindBits)));
    json += ',';
    if ((first & kPlaced) != 0) {
      json += "\"stamp\":";
      AppendJsonInteger(json, static_cast<long long>(TakeCount(item)));
      json += ",\"at\":[";
      AppendNumbersJson(json, item, 2);
      json += "]}";
      return;
    }
  }
  AppendShapesJson(json, item);
  json += '}';
}

}  // namespace carvelin
