#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fit/fit.h"
#include "platform/whole_files.h"

namespace carvelin {

// "X,Y,E,N": four numbers; nothing when the text is not that.
std::optional<ControlPoint> ParseControlPoint(std::string_view text);

// A sheet's control points as the points file of QGIS's georeferencer
// keeps them: the map's coordinate system, how they are fitted, and every
// point, used or not.
struct PointsFile {
  std::string system;          // the WKT of the first line "#CRS: "; empty: none
  std::optional<FitKind> fit;  // the line "#fit:KIND"; nothing: none
  // The line "#job:MARK": what the job the points were picked on began
  // with, so that they go to no other job of its name; empty: any job.
  std::string job;
  std::vector<CalibrationPoint> points;
};

// The name of the points file of the job file `job`.
std::string PointsFileName(const std::string& job);

// A points file: the first line may be "#CRS: " and the system's WKT;
// then one X,Y,E,N a line, or a header that names the columns: sourceX
// and sourceY are the tablet's (inches in the job's file), mapX and mapY
// the map's, and a row whose enable is 0 is kept but not used. "#fit:KIND"
// names the fit, "#job:MARK" the job, after the header's names or on lines
// of their own; blank lines and other lines that begin with # are skipped.
// Throws FitError naming the line that will not do.
PointsFile ParsePointsFile(std::string_view text);

// The enabled control points of a points file (--gcp-file).
std::vector<ControlPoint> ParseControlPointFile(std::string_view text);

// The file's text as QGIS's georeferencer writes it: "#CRS: " and the
// system, the header mapX,mapY,sourceX,sourceY,enable,dX,dY,residual
// followed by the fit and the job (" #fit:KIND #job:MARK", which QGIS
// passes over with the header), and a row for each point with its residual
// under the file's fit (affine when it names none; 0 while the points fix
// none). Throws FitError for a system of more than one line, or a job's
// mark with a blank or a comma.
std::string PointsFileText(const PointsFile& file);

// Replaces the points file of the job file `job` whole with `file`'s text:
// a reader finds the previous file or this one, never half of either.
// Throws FitError as PointsFileText, FileError when it cannot be written.
void WritePointsFile(WholeFiles& files, const std::string& job, const PointsFile& file);

}  // namespace carvelin
