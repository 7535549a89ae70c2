#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companion/conversion.h"
#include "platform/whole_files.h"
#include "text/command_line.h"

namespace carvelin {

// What carvelin-convert prints for --help, and after a bad command line.
extern const std::string_view kConvertUsage;

// The endings of the outputs for GIS and CAD programs, which GDAL writes:
// "gpkg", "shp", "geojson", "dxf", "kml".
std::span<const std::string_view> GisExtensions();

// Hands the value of one of carvelin-convert's options to what the
// program makes of it: the option's long name ("gcp"), then its value;
// says why the value will not do, or nothing.
using ConvertOptionTake = std::function<std::string(std::string_view name, const std::string& value)>;

// carvelin-convert's options besides -o, --info, -h and -V, as both of its
// programs read them: --to, --gcp, --gcp-file, --crs, --to-crs,
// --simplify and --merge.
std::vector<OptionSpec> ConvertOptions(const ConvertOptionTake& take);

// The language --to names ("asc", "hpgl" or "dmpl"), into `language`;
// says why the value is none of them, or nothing.
std::string TakeLanguage(const std::string& value, const ConversionTarget*& language);

// Takes a command line whose output is for GIS or CAD programs, to the
// program that links GDAL; its exit status.
using GisHandOver = std::function<int(const std::vector<std::string>& arguments)>;

// carvelin-convert FILE -o OUT.{asc,hpgl,dmpl} [--to LANGUAGE], or --info
// FILE: a job's file in another of the digitizer's languages, or its
// content. A command line whose output ends in one of GisExtensions(),
// without --to, goes to `gis` whole once it is read, so that GDAL is
// loaded only for the outputs that need it.
int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err, const GisHandOver& gis);

}  // namespace carvelin
