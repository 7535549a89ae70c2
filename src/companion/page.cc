/*
 * Draws a picture and the strip below it onto a Canvas. PageLayout turns map inches, y upwards,
 * into page inches, y downwards. DrawMap passes the picture's shapes to a MapDrawing, which adds
 * their outlines to the canvas's current path and strokes or fills them a batch at a time. The
 * last batch is drawn only by the closing call to Finish.
 */
#include "companion/page.h"

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace carvelin {
namespace {

// Wide enough for the scale bar and the north arrow under a small map.
constexpr double kNarrowestPage = 3.5;

// Adds the outline of `shape` to the canvas's path.
void TraceShape(Canvas& canvas, const Shape& shape, const PageLayout& layout) {
  // A shape needs at least one point here: an arc's centre or a path's start.
  const MapPoint first = shape.points.front();
  if (shape.kind == Shape::Kind::kArc) {
    // The arc's own starting point, so that the move keeps it apart from the outline before it in
    // the same path. The sine is subtracted because the page's y runs down: at a quarter turn the
    // start lies one radius above the centre.
    const double x = layout.PageX(first.x) + shape.radius * std::cos(shape.start_angle);
    const double y = layout.PageY(first.y) - shape.radius * std::sin(shape.start_angle);
    canvas.MoveTo(x, y);
    canvas.Arc(layout.PageX(first.x), layout.PageY(first.y), shape.radius, shape.start_angle,
               shape.end_angle);
    return;
  }
  canvas.MoveTo(layout.PageX(first.x), layout.PageY(first.y));
  for (std::size_t i = 1; i < shape.points.size(); ++i) {
    canvas.LineTo(layout.PageX(shape.points[i].x), layout.PageY(shape.points[i].y));
  }
  if (shape.closed) canvas.ClosePath();
}

void DrawScaleBar(Canvas& canvas, const PageLayout& layout) {
  const double left = PageLayout::kMargin;
  const double right = left + layout.ScaleBarLength();
  const double y = layout.StripTop() + 0.45;
  constexpr double kTick = 0.06;
  canvas.MoveTo(left, y - kTick);
  canvas.LineTo(left, y);
  canvas.LineTo(right, y);
  canvas.LineTo(right, y - kTick);
  canvas.Stroke();
  canvas.Text(left, y + 0.2, NumberText::Trimmed(0));
  canvas.Text(right, y + 0.2, NumberText::Trimmed(layout.ScaleBarLength()) + " in");
}

void DrawNorthArrow(Canvas& canvas, const PageLayout& layout) {
  const double x = layout.width() - PageLayout::kMargin - 0.1;
  const double foot = layout.StripTop() + 0.7;
  const double tip = layout.StripTop() + 0.25;
  canvas.MoveTo(x, foot);
  canvas.LineTo(x, tip);
  canvas.Stroke();
  canvas.MoveTo(x, tip);
  canvas.LineTo(x - 0.06, tip + 0.15);
  canvas.LineTo(x + 0.06, tip + 0.15);
  canvas.ClosePath();
  canvas.Fill();
  canvas.Text(x, tip - 0.05, "N");
}

}  // namespace

void MapDrawing::Add(const Shape& shape) {
  // Finish must come before filled_ changes, since it reads filled_ to choose how the old batch is
  // drawn. The limit is checked before the shape is added, so a batch can pass it by the points of
  // its last shape.
  if (shape.filled != filled_ || points_ >= points_per_stroke_) Finish();
  filled_ = shape.filled;
  TraceShape(canvas_, shape, layout_);
  points_ += shape.points.size();
}

void MapDrawing::Finish() {
  if (points_ == 0) return;
  if (filled_) {
    canvas_.Fill();
  } else {
    canvas_.Stroke();
  }
  points_ = 0;
}

// In double precision: the extent of far corners overflows a float.
PageLayout::PageLayout(const Extent& map)
    : map_(map),
      width_(std::max(static_cast<double>(map.max.x) - map.min.x + 2 * kMargin, kNarrowestPage)),
      height_(static_cast<double>(map.max.y) - map.min.y + 2 * kMargin + kStrip) {}

float PageLayout::ScaleBarLength() const {
  // At least one inch, so the logarithm is never below zero, even for a map without width.
  const double most = std::max((map_.max.x - map_.min.x) / 3.0, 1.0);
  const double decade = std::pow(10.0, std::floor(std::log10(most)));
  // The larger step is tried first. A map 15 inches wide gives most = 5 and decade = 1, so 5 fits;
  // at 14.9 inches most is about 4.97 and the bar is 2; at 30 inches decade is 10, neither 50 nor
  // 20 fits, and the bar is 10.
  for (const double step : {5.0, 2.0}) {
    if (step * decade <= most) return static_cast<float>(step * decade);
  }
  return static_cast<float>(decade);
}

void DrawMap(Canvas& canvas, const Picture& picture, const PageLayout& layout,
             std::size_t points_per_stroke) {
  MapDrawing drawing(canvas, layout, points_per_stroke);
  picture.Draw([&](const Shape& shape) { drawing.Add(shape); });
  drawing.Finish();
}

void DrawStrip(Canvas& canvas, const PageLayout& layout) {
  DrawScaleBar(canvas, layout);
  DrawNorthArrow(canvas, layout);
}

void DrawPage(Canvas& canvas, const Picture& picture, const PageLayout& layout,
              std::size_t points_per_stroke) {
  DrawMap(canvas, picture, layout, points_per_stroke);
  DrawStrip(canvas, layout);
}

}  // namespace carvelin
