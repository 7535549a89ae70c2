#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/whole_files.h"

namespace carvelin {

// carvelin-convert FILE -o OUT.{gpkg,shp,geojson,dxf,kml}, as the program
// that links GDAL runs it: a job's file in a GIS or CAD format,
// georeferenced from control points and cleaned when asked (and the
// digitizer's languages, as carvelin-convert writes them).
int RunGisConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err);

}  // namespace carvelin
