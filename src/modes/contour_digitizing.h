#pragma once

#include <array>
#include <cstddef>

#include "geometry/map_point.h"
#include "modes/digitizing.h"

namespace carvelin {

// The most points a contour holds before it is written and carried on.
inline constexpr std::size_t kContourCapacity = 500;

// The contour point table: row i holds the i-th point of the contour in
// progress, rows 1 to kContourCapacity; row 0 stays unused. It is made once
// for the run and reused by every contour.
using ContourTable = std::array<MapPoint, kContourCapacity + 1>;

// Contour digitizing: the tablet streams reports while the cursor moves
// with button 1 held; releasing it, or button 2, ends the contour, which is
// then written. A contour that fills the table is written there and the
// next piece starts from the last point written, so a long line keeps every
// point and stays joined. Button 2 at the start of a contour returns; right
// after a full table the operator is in the middle of a line, and button 2
// only stops the stream and starts it again, as in the middle of a contour.
void DigitizeContours(const DigitizingTools& tools, ContourTable& table);

}  // namespace carvelin
