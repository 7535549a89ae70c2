#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit.h"

namespace carvelin {

// "X,Y,E,N": four numbers; nothing when the text is not that.
std::optional<ControlPoint> ParseControlPoint(std::string_view text);

// The control points of a file: one X,Y,E,N a line, or the points file of
// QGIS's georeferencer, whose header names its columns: sourceX and sourceY
// are the tablet's (inches in the job's file), mapX and mapY the map's, and
// a row whose enable is 0 is left out. Blank lines and lines that begin
// with # are skipped. Throws GisError naming the line that will not do.
std::vector<ControlPoint> ParseControlPointFile(std::string_view text);

}  // namespace carvelin
