#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/map_point.h"
#include "readers/job.h"

namespace carvelin {

// What the HPGL and DMPL readers share. A plotter file is one line: a fixed
// header, the records back to back, and a fixed trailer with the file's
// only line end. Places in it are bytes counted from 1.
class PlotterText {
 public:
  // The records between `header` and `trailer` (which holds the CR LF);
  // throws ReadError when the file is not framed by them.
  PlotterText(std::string_view bytes, std::string_view header, std::string_view trailer,
              std::string_view language);

  bool AtEnd() const { return pos_ == body_.size(); }
  char Peek() const { return AtEnd() ? '\0' : body_[pos_]; }
  bool Take(std::string_view text);
  // Whether a number starts here: a minus sign, a point or a digit.
  bool AtNumber() const;
  // A point as the plotter records write it: x, a comma and y, both in the
  // trimmed form of the number text.
  MapPoint Point();

  [[noreturn]] void Fail(const std::string& reason) const;
  // What stands here, for a message.
  std::string Found() const;

 private:
  float Coordinate();

  std::string_view body_;
  std::size_t body_start_;
  std::size_t pos_ = 0;
};

// The paths a pen draws from pen moves: each begins where the pen went down
// and holds every point it drew to.
class PenTracer {
 public:
  void MoveTo(MapPoint point);
  void LiftPen() { open_ = false; }
  void DrawTo(MapPoint point);
  std::vector<PenPath> TakePaths() { return std::move(paths_); }

 private:
  MapPoint at_;
  bool open_ = false;
  std::vector<PenPath> paths_;
};

}  // namespace carvelin
