#pragma once

// A canvas for tests that keeps the straight segments and arcs drawn on
// the page, in drawing order.

#include <string>
#include <vector>

#include "companion/page.h"

namespace carvelin {

struct PageSegment {
  double x1, y1, x2, y2;
};

struct PageArc {
  double x, y, radius, start, end;
};

class RecordingCanvas : public Canvas {
 public:
  void MoveTo(double x, double y) override {
    x_ = start_x_ = x;
    y_ = start_y_ = y;
  }
  void LineTo(double x, double y) override {
    segments.push_back({x_, y_, x, y});
    x_ = x;
    y_ = y;
  }
  void Arc(double x, double y, double radius, double start, double end) override {
    arcs.push_back({x, y, radius, start, end});
  }
  void ClosePath() override { LineTo(start_x_, start_y_); }
  void Stroke() override { ++strokes; }
  void Fill() override { ++fills; }
  void Text(double, double, const std::string& text) override { texts.push_back(text); }

  std::vector<PageSegment> segments;
  std::vector<PageArc> arcs;
  std::vector<std::string> texts;
  int strokes = 0;
  int fills = 0;

 private:
  double x_ = 0, y_ = 0, start_x_ = 0, start_y_ = 0;
};

}  // namespace carvelin
