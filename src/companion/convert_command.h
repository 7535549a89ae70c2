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

// Whether the output's name is a PostGIS database's, as GDAL's PostgreSQL
// driver takes it: "PG:" and a libpq connection string.
bool NamesPostGis(std::string_view output);

// Which of the options of the sheet and the layers a command line gives.
struct LayerOptions {
  bool append = false;        // --append
  bool layer_prefix = false;  // --layer-prefix
  bool sheet = false;         // --sheet
};

// What an output does with them.
struct LayerAbilities {
  bool appends = false;
  bool names_layers = false;
  bool has_attributes = false;
};

// Why `options` do not fit an output of `abilities`; empty when they do.
std::string RefuseLayerOptions(const LayerOptions& options, LayerAbilities abilities);

// Takes a command line whose output is for GIS or CAD programs, to the
// program that links GDAL; its exit status.
using GisHandOver = std::function<int(const std::vector<std::string>& arguments)>;

// carvelin-convert FILE -o OUT.{asc,hpgl,dmpl}: a job's file in another of
// the digitizer's languages. A command line whose output ends in one of
// GisExtensions(), or names a PostGIS database, goes to `gis` whole, so
// that GDAL is loaded only for the outputs that need it.
int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err, const GisHandOver& gis);

}  // namespace carvelin
