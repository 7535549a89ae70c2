#pragma once

#include <cstddef>
#include <string>

#include "companion/picture.h"

namespace carvelin {

// Where a page is drawn: coordinates in inches from the page's top left
// corner, y downwards.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void MoveTo(double x, double y) = 0;
  virtual void LineTo(double x, double y) = 0;
  // A circular arc from `start` to `end` (radians), counterclockwise as
  // the map turns, which on the page is the other way round.
  virtual void Arc(double x, double y, double radius, double start, double end) = 0;
  virtual void ClosePath() = 0;
  virtual void Stroke() = 0;
  // Fills and strokes the outline.
  virtual void Fill() = 0;
  // `text` with the middle of its baseline at (x, y).
  virtual void Text(double x, double y, const std::string& text) = 0;
};

// The page of a picture: the map true to scale, one map inch to one page
// inch, with a margin around it and a strip below it for the scale bar and
// the north arrow.
class PageLayout {
 public:
  explicit PageLayout(const Extent& map);

  double width() const { return width_; }
  double height() const { return height_; }
  // Where a map point lands on the page.
  double PageX(float map_x) const { return kMargin + (map_x - map_.min.x); }
  double PageY(float map_y) const { return kMargin + (map_.max.y - map_y); }
  // The scale bar's length in map inches: 1, 2 or 5 times a power of ten,
  // the longest up to a third of the map's width, and one inch at least.
  float ScaleBarLength() const;
  double StripTop() const { return height_ - kStrip; }

  static constexpr double kMargin = 0.5;
  static constexpr double kStrip = 0.9;

 private:
  Extent map_;
  double width_;
  double height_;
};

// How many points of the map's outlines go to one stroke at most: enough
// that a stroke's style costs nothing beside its points, few enough that
// a batch is soon drawn. 1 strokes every shape alone.
inline constexpr std::size_t kPointsPerStroke = 4096;

// Shapes reach the canvas in batches: the outlines of many shapes, one
// after the other, are stroked (or filled and stroked) at once, so that a
// vector page holds one path with one style for a batch rather than one
// for every segment. All shapes are drawn in one ink, so the order of
// strokes within a batch shows nowhere. Filled shapes are filled together
// by the nonzero rule: overlapping ones that turn the same way (as every
// copy of a symbol's block does) fill as each alone would; two that turn
// opposite ways leave their overlap empty.
class MapDrawing {
 public:
  MapDrawing(Canvas& canvas, const PageLayout& layout, std::size_t points_per_stroke)
      : canvas_(canvas), layout_(layout), points_per_stroke_(points_per_stroke) {}

  void Add(const Shape& shape);
  // Draws what was gathered.
  void Finish();

 private:
  Canvas& canvas_;
  const PageLayout& layout_;
  std::size_t points_per_stroke_;
  bool filled_ = false;
  std::size_t points_ = 0;
};

// The map's shapes alone, many shapes to a stroke.
void DrawMap(Canvas& canvas, const Picture& picture, const PageLayout& layout,
             std::size_t points_per_stroke = kPointsPerStroke);
// The strip below the map: the scale bar and the north arrow, which points
// along the map's own y axis.
void DrawStrip(Canvas& canvas, const PageLayout& layout);
// The whole page: the map, the scale bar and the north arrow, which points
// along the map's own y axis, square to the reference line.
void DrawPage(Canvas& canvas, const Picture& picture, const PageLayout& layout,
              std::size_t points_per_stroke = kPointsPerStroke);

}  // namespace carvelin
