#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/whole_files.h"

namespace carvelin {

// carvelin-convert FILE -o OUT.{asc,hpgl,dmpl,gpkg,shp,geojson,dxf,kml}: a
// job's file in another of the digitizer's languages, or in a GIS or CAD
// format, georeferenced from control points and cleaned when asked.
int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err);

}  // namespace carvelin
