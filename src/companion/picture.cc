#include "companion/picture.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <variant>

#include "catalogue/symbol_catalogue.h"

namespace carvelin {
namespace {


MapPoint Offset(MapPoint at, float dx, float dy) { return {at.x + dx, at.y + dy}; }

// The marker size text is the marker's full width in inches.
float MarkerSize(const std::string& size_code) {
  const std::string_view text = SymbolCatalogue::FindSize(size_code)->marker_size;
  float size = 0;
  std::from_chars(text.data(), text.data() + text.size(), size);
  return size;
}

// The shapes of a job's features, one feature at a time. The definition
// blocks are kept for the symbols that draw through them; one shape is
// filled again for each that is handed on, so that drawing allocates
// nothing once it has begun.
class FeatureShapes {
 public:
  explicit FeatureShapes(const ShapeSink& draw) : draw_(draw) {}

  void operator()(const LineRecord& line) { Path({line.first, line.second}); }
  void operator()(const PolyRecord& poly) { Path(poly.points); }
  void operator()(const PenPath& path) {
    Begin(Shape::Kind::kPath);
    for (const MapPoint& p : path) shape_.points.push_back(InInches(p));
    draw_(shape_);
  }
  void operator()(const PointMarkerRecord& marker) {
    const float h = MarkerSize(marker.size) / 2;
    const MapPoint at = marker.at;
    const std::string_view code = *SymbolCatalogue::MarkerCode(marker.kind);
    if (code == "0") {
      Path({Offset(at, -h, 0), Offset(at, h, 0)});
      Path({Offset(at, 0, -h), Offset(at, 0, h)});
    } else if (code == "1") {
      Path({Offset(at, -h, -h), Offset(at, h, h)});
      Path({Offset(at, -h, h), Offset(at, h, -h)});
    } else if (code == "2") {
      Path({Offset(at, -h, -h), Offset(at, h, -h), Offset(at, h, h), Offset(at, -h, h)}, true);
    } else if (code == "3") {
      Path({Offset(at, 0, -h), Offset(at, h, 0), Offset(at, 0, h), Offset(at, -h, 0)}, true);
    } else {
      Arc(at, h, 0, 2 * std::numbers::pi_v<float>);
    }
  }
  void operator()(const SymbolDefinition& block) { blocks_[block.name] = block; }
  void operator()(const WellSymbolRecord& symbol) {
    const std::string name(*SymbolCatalogue::DefinitionName(symbol.kind, symbol.size));
    for (const BlockEntity& entity : blocks_.at(name).entities) Placed(entity, symbol.at);
  }

 private:
  void Begin(Shape::Kind kind, bool closed = false, bool filled = false) {
    shape_.kind = kind;
    shape_.points.clear();
    shape_.closed = closed;
    shape_.filled = filled;
  }

  void Path(std::span<const MapPoint> points, bool closed = false, bool filled = false) {
    Begin(Shape::Kind::kPath, closed, filled);
    shape_.points.assign(points.begin(), points.end());
    draw_(shape_);
  }
  void Path(std::initializer_list<MapPoint> points, bool closed = false) {
    Path(std::span<const MapPoint>(points.begin(), points.size()), closed);
  }

  void Arc(MapPoint centre, float radius, float start, float end) {
    Begin(Shape::Kind::kArc);
    shape_.points.push_back(centre);
    shape_.radius = radius;
    shape_.start_angle = start;
    shape_.end_angle = end;
    draw_(shape_);
  }

  void Placed(const BlockEntity& entity, MapPoint at) {
    if (entity.shape == BlockEntity::Shape::kArc) {
      const MapPoint centre = entity.points.front();
      Arc(Offset(at, centre.x, centre.y), entity.radius, entity.start_angle, entity.end_angle);
      return;
    }
    const bool poly = entity.shape == BlockEntity::Shape::kPoly;
    Begin(Shape::Kind::kPath, poly, poly && entity.filled);
    for (const MapPoint& p : entity.points) shape_.points.push_back(Offset(at, p.x, p.y));
    draw_(shape_);
  }

  const ShapeSink& draw_;
  std::map<std::string, SymbolDefinition> blocks_;
  Shape shape_{Shape::Kind::kPath, {}};
};

void Include(Extent& extent, MapPoint p) {
  extent.min = {std::min(extent.min.x, p.x), std::min(extent.min.y, p.y)};
  extent.max = {std::max(extent.max.x, p.x), std::max(extent.max.y, p.y)};
}

}  // namespace

void Picture::Draw(const ShapeSink& draw) const { job_.Pass(ShapesOfFeatures(draw)); }

FeatureSink ShapesOfFeatures(ShapeSink draw) {
  struct Drawing {
    explicit Drawing(ShapeSink sink) : draw(std::move(sink)) {}
    ShapeSink draw;
    FeatureShapes shapes{draw};
  };
  auto drawing = std::make_shared<Drawing>(std::move(draw));
  return [drawing](const JobFeature& feature) { std::visit(drawing->shapes, feature); };
}

Extent ExtentOf(const Picture& picture) {
  bool empty = true;
  Extent extent;
  picture.Draw([&](const Shape& shape) {
    // An arc counts with its whole circle.
    const float r = shape.kind == Shape::Kind::kArc ? shape.radius : 0;
    for (const MapPoint& p : shape.points) {
      if (empty) extent = {p, p};
      empty = false;
      Include(extent, Offset(p, -r, -r));
      Include(extent, Offset(p, r, r));
    }
  });
  return extent;
}

}  // namespace carvelin
