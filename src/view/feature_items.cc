#include "view/feature_items.h"

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>

#include "view/json_text.h"

namespace carvelin {
namespace {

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

void AppendPointsJson(std::string& json, std::span<const MapPoint> points, bool plotter) {
  json += "{\"points\":[";
  for (std::size_t i = 0; i < points.size(); ++i) {
    const MapPoint point = plotter ? InInches(points[i]) : points[i];
    if (i > 0) json += ',';
    AppendJsonNumber(json, point.x);
    json += ',';
    AppendJsonNumber(json, point.y);
  }
  json += ']';
}

void AppendShapesJson(std::string& json, const std::vector<Shape>& shapes) {
  json += "\"shapes\":[";
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& shape = shapes[i];
    if (i > 0) json += ',';
    if (shape.kind == Shape::Kind::kArc) {
      json += "{\"arc\":[";
      const MapPoint centre = shape.points.front();
      for (const float value : {centre.x, centre.y, shape.radius, shape.start_angle, shape.end_angle}) {
        if (json.back() != '[') json += ',';
        AppendJsonNumber(json, value);
      }
      json += ']';
    } else {
      AppendPointsJson(json, shape.points, false);
      if (shape.closed) json += ",\"closed\":true";
    }
    if (shape.filled) json += ",\"filled\":true";
    json += '}';
  }
  json += ']';
}

// What a feature drawn where it is covers: its points, a plotter's in
// inches.
void IncludePoints(std::optional<Extent>& extent, std::span<const MapPoint> points, bool plotter) {
  for (const MapPoint& kept : points) {
    const MapPoint point = plotter ? InInches(kept) : kept;
    Include(extent, point, point);
  }
}

}  // namespace

FeatureItems::FeatureItems()
    : drawer_(ShapesOfFeatures([this](const Shape& shape) { shapes_.push_back(shape); })) {}

std::optional<std::string> FeatureItems::Add(const JobFeature& feature, JobGeometry::Added added) {
  if (const std::optional<FeatureKind> kind = KindOf(feature)) ++counts_[static_cast<int>(*kind)];
  std::optional<std::string> stamp;
  std::visit(
      [&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          const MapPoint ends[] = {record.first, record.second};
          IncludePoints(extent_, ends, false);
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          IncludePoints(extent_, record.points, false);
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          IncludePoints(extent_, record, true);
        } else if constexpr (std::is_same_v<Record, SymbolDefinition>) {
          // Kept for the symbols after it.
          drawer_(feature);
        } else {
          static_assert(std::is_same_v<Record, WellSymbolRecord> || std::is_same_v<Record, PointMarkerRecord>);
          if (added.new_symbol) stamp = Stamp(added.symbol, Record{record.kind, record.size, {}});
          if (const std::optional<Extent>& drawn = stamp_extents_[added.symbol - 1]) {
            const MapPoint at = record.at;
            Include(extent_, {drawn->min.x + at.x, drawn->min.y + at.y}, {drawn->max.x + at.x, drawn->max.y + at.y});
          }
        }
      },
      feature);
  return stamp;
}

std::string FeatureItems::Stamp(std::uint32_t number, const JobFeature& drawing) {
  shapes_.clear();
  drawer_(drawing);
  stamp_extents_.resize(number);
  stamp_extents_[number - 1] = ExtentOf(shapes_);
  std::string json = "{\"stamp\":";
  AppendJsonInteger(json, number);
  json += ',';
  AppendShapesJson(json, shapes_);
  json += '}';
  return json;
}

void AppendFeatureJson(std::string& json, const JobGeometry::Feature& feature) {
  json += "{\"kind\":";
  AppendJsonString(json, KindName(feature.kind));
  if (feature.symbol != 0) {
    json += ",\"stamp\":";
    AppendJsonInteger(json, feature.symbol);
    json += ",\"at\":[";
    AppendJsonNumber(json, feature.points.front().x);
    json += ',';
    AppendJsonNumber(json, feature.points.front().y);
    json += "]}";
    return;
  }
  json += ",\"shapes\":[";
  AppendPointsJson(json, feature.points, feature.kind == FeatureKind::kPenPath);
  json += "}]}";
}

}  // namespace carvelin
