#pragma once

#include <functional>
#include <vector>

#include "geometry/map_point.h"
#include "readers/job_source.h"

namespace carvelin {

// One thing a picture draws, in map inches.
struct Shape {
  enum class Kind { kPath, kArc };
  Kind kind;
  // A path's points (closed when `closed`); an arc's centre alone.
  std::vector<MapPoint> points;
  bool closed = false;
  bool filled = false;
  float radius = 0;
  float start_angle = 0;  // radians, counterclockwise from the map's x axis
  float end_angle = 0;
};

// The extent of what a picture draws.
struct Extent {
  MapPoint min;
  MapPoint max;
};

using ShapeSink = std::function<void(const Shape&)>;

// What a job's file draws: lines and contours as paths; well symbols
// through their definition blocks; point markers as their kind's shape at
// their size; a plotter file's pen-down paths as drawn. The file is read
// again each time the picture is drawn, so that a picture of any size
// takes little memory.
class Picture {
 public:
  explicit Picture(JobSource& job) : job_(job) {}

  // Hands every shape to `draw`, in drawing order.
  void Draw(const ShapeSink& draw) const;

 private:
  JobSource& job_;
};

// The shapes of features handed on one at a time, in file order, drawn as
// a picture draws them; for a reader of a growing file, which has no
// source to read again. The definition blocks handed on are kept for the
// symbols after them.
FeatureSink ShapesOfFeatures(ShapeSink draw);

// The smallest extent that holds every shape; a point at the origin for a
// picture of nothing.
Extent ExtentOf(const Picture& picture);

}  // namespace carvelin
