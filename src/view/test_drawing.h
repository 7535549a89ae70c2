#pragma once

// Test support: changes of a live drawing, of its status alone or of
// lines added to the job's geometry.

#include <string>
#include <utility>
#include <vector>

#include "view/job_geometry.h"
#include "view/live_drawing.h"

namespace carvelin {

// A change of the status alone, or a start over.
inline LiveDrawing::Change StatusChange(std::string status, bool start_over = false) {
  return {start_over, std::nullopt, {}, std::move(status), std::nullopt};
}

// A change that adds to `geometry` a line from x,0 to x,1 for each of
// `xs`: the item of the line at 2 is {"kind":"line","shapes":[{"points":[2,0,2,1]}]}.
inline LiveDrawing::Change Lines(JobGeometry& geometry, const std::vector<float>& xs, std::string status) {
  for (const float x : xs) geometry.Add(LineRecord{{x, 0}, {x, 1}});
  return {false, geometry.Now(), {}, std::move(status), std::nullopt};
}

}  // namespace carvelin
