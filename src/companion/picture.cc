#include "companion/picture.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <numbers>
#include <string>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {

constexpr float kCountsPerInch = 1000.0f;

Shape Path(std::vector<MapPoint> points, bool closed = false, bool filled = false) {
  return {Shape::Kind::kPath, std::move(points), closed, filled};
}

Shape Circle(MapPoint centre, float radius) {
  Shape circle{Shape::Kind::kArc, {centre}};
  circle.radius = radius;
  circle.end_angle = 2 * std::numbers::pi_v<float>;
  return circle;
}

MapPoint Offset(MapPoint at, float dx, float dy) { return {at.x + dx, at.y + dy}; }

// The marker size text is the marker's full width in inches.
float MarkerSize(const std::string& size_code) {
  const std::string_view text = SymbolCatalogue::FindSize(size_code)->marker_size;
  float size = 0;
  std::from_chars(text.data(), text.data() + text.size(), size);
  return size;
}

void AddMarker(Picture& picture, const PointMarkerRecord& marker) {
  const float h = MarkerSize(marker.size) / 2;
  const MapPoint at = marker.at;
  const std::string_view code = *SymbolCatalogue::MarkerCode(marker.kind);
  if (code == "0") {
    picture.shapes.push_back(Path({Offset(at, -h, 0), Offset(at, h, 0)}));
    picture.shapes.push_back(Path({Offset(at, 0, -h), Offset(at, 0, h)}));
  } else if (code == "1") {
    picture.shapes.push_back(Path({Offset(at, -h, -h), Offset(at, h, h)}));
    picture.shapes.push_back(Path({Offset(at, -h, h), Offset(at, h, -h)}));
  } else if (code == "2") {
    picture.shapes.push_back(
        Path({Offset(at, -h, -h), Offset(at, h, -h), Offset(at, h, h), Offset(at, -h, h)}, true));
  } else if (code == "3") {
    picture.shapes.push_back(
        Path({Offset(at, 0, -h), Offset(at, h, 0), Offset(at, 0, h), Offset(at, -h, 0)}, true));
  } else {
    picture.shapes.push_back(Circle(at, h));
  }
}

Shape Placed(const BlockEntity& entity, MapPoint at) {
  std::vector<MapPoint> points;
  for (const MapPoint& p : entity.points) points.push_back(Offset(at, p.x, p.y));
  if (entity.shape == BlockEntity::Shape::kArc) {
    Shape arc{Shape::Kind::kArc, points};
    arc.radius = entity.radius;
    arc.start_angle = entity.start_angle;
    arc.end_angle = entity.end_angle;
    return arc;
  }
  const bool poly = entity.shape == BlockEntity::Shape::kPoly;
  return Path(points, poly, poly && entity.filled);
}

class AsciiPicture {
 public:
  Picture Draw(const AsciiJob& job) {
    for (const AsciiRecord& record : job.records) std::visit(*this, record);
    return std::move(picture_);
  }

  void operator()(const LineRecord& line) { picture_.shapes.push_back(Path({line.first, line.second})); }
  void operator()(const PolyRecord& poly) { picture_.shapes.push_back(Path(poly.points)); }
  void operator()(const PointMarkerRecord& marker) { AddMarker(picture_, marker); }
  void operator()(const SymbolDefinition& block) { blocks_[block.name] = &block; }
  void operator()(const WellSymbolRecord& symbol) {
    const std::string name(*SymbolCatalogue::DefinitionName(symbol.kind, symbol.size));
    for (const BlockEntity& entity : blocks_.at(name)->entities) {
      picture_.shapes.push_back(Placed(entity, symbol.at));
    }
  }

 private:
  Picture picture_;
  std::map<std::string, const SymbolDefinition*> blocks_;
};

Picture PlotterPicture(const PlotterJob& job) {
  Picture picture;
  for (const PenPath& path : job.paths) {
    std::vector<MapPoint> inches;
    for (const MapPoint& p : path) inches.push_back({p.x / kCountsPerInch, p.y / kCountsPerInch});
    picture.shapes.push_back(Path(inches));
  }
  return picture;
}

void Include(Extent& extent, MapPoint p) {
  extent.min = {std::min(extent.min.x, p.x), std::min(extent.min.y, p.y)};
  extent.max = {std::max(extent.max.x, p.x), std::max(extent.max.y, p.y)};
}

}  // namespace

Picture PictureOf(const Job& job) {
  if (const auto* plotter = std::get_if<PlotterJob>(&job)) return PlotterPicture(*plotter);
  return AsciiPicture().Draw(std::get<AsciiJob>(job));
}

Extent ExtentOf(const Picture& picture) {
  bool empty = true;
  Extent extent;
  for (const Shape& shape : picture.shapes) {
    // An arc counts with its whole circle.
    const float r = shape.kind == Shape::Kind::kArc ? shape.radius : 0;
    for (const MapPoint& p : shape.points) {
      if (empty) extent = {p, p};
      empty = false;
      Include(extent, Offset(p, -r, -r));
      Include(extent, Offset(p, r, r));
    }
  }
  return extent;
}

}  // namespace carvelin
