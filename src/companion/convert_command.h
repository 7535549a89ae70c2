#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"

namespace carvelin {

// What carvelin-convert prints for --help, and after a bad command line.
extern const std::string_view kConvertUsage;

// The endings of the outputs for GIS and CAD programs, which GDAL writes:
// "gpkg", "shp", "geojson", "dxf", "kml".
std::span<const std::string_view> GisExtensions();

// Takes a command line whose output is for GIS or CAD programs, to the
// program that links GDAL; its exit status.
using GisHandOver = std::function<int(const std::vector<std::string>& arguments)>;

// carvelin-convert FILE -o OUT.{asc,hpgl,dmpl}: a job's file in another of
// the digitizer's languages. A command line whose output ends in one of
// GisExtensions() goes to `gis` whole, so that GDAL is loaded only for
// the outputs that need it.
int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err, const GisHandOver& gis);

}  // namespace carvelin
