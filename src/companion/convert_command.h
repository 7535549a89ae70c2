#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "companion/attributes_choice.h"
#include "companion/conversion.h"
#include "platform/whole_files.h"
#include "text/command_line.h"

namespace carvelin {

// What carvelin-convert prints for --help, and after a bad command line.
extern const std::string_view kConvertUsage;

// The endings of the outputs for GIS and CAD programs, which GDAL writes:
// "gpkg", "shp", "geojson", "dxf", "kml".
std::span<const std::string_view> GisExtensions();

// carvelin-convert's refusal of an output whose name no language and no
// GIS format takes.
std::string UnknownOutputRefusal();

// carvelin-convert's refusal of control points, coordinate systems,
// cleaning or --3d for an output in one of the digitizer's languages.
std::string GisOptionsRefusal();

// Whether the output's name is a PostGIS database's, as GDAL's PostgreSQL
// driver takes it: "PG:" and a libpq connection string.
bool NamesPostGis(std::string_view output);

// Which of the options of the sheet and the layers a command line gives.
struct LayerOptions {
  bool append = false;        // --append
  bool layer_prefix = false;  // --layer-prefix
  bool sheet = false;         // --sheet
  bool replace_sheet = false; // --replace-sheet
};

// What an output does with them.
struct LayerAbilities {
  bool appends = false;
  bool names_layers = false;
  bool has_attributes = false;
};

// Why `options` do not fit an output of `abilities`; empty when they do.
std::string RefuseLayerOptions(const LayerOptions& options, LayerAbilities abilities);

// Hands the value of one of carvelin-convert's options to what the
// program makes of it: the option's long name ("gcp"), then its value;
// says why the value will not do, or nothing.
using ConvertOptionTake = std::function<std::string(std::string_view name, const std::string& value)>;

// carvelin-convert's options besides -o, --info, --check, --end-tolerance,
// -h and -V, as both of its programs read them: --to, --gcp, --gcp-file,
// --crs, --to-crs, --simplify, --merge, --sheet, --layer-prefix, --append,
// --replace-sheet, --attributes, --no-attributes and --3d (switches, whose
// value is empty).
std::vector<OptionSpec> ConvertOptions(const ConvertOptionTake& take);

// The language --to names ("asc", "hpgl" or "dmpl"), into `language`;
// says why the value is none of them, or nothing.
std::string TakeLanguage(const std::string& value, const ConversionTarget*& language);

// Writes `job`, read from `input`, into `output` in `language`, with a
// note when the job has an attributes file, which no language holds.
OutputSummary WriteLanguage(const ConversionTarget& language, JobSource& job, const std::string& input,
                            const std::string& output, const AttributesChoice& attributes, WholeFiles& files,
                            std::ostream& report);

// Takes a command line whose output is for GIS or CAD programs, to the
// program that links GDAL; its exit status.
using GisHandOver = std::function<int(const std::vector<std::string>& arguments)>;

// carvelin-convert FILE -o OUT.{asc,hpgl,dmpl} [--to LANGUAGE], --info
// FILE or --check FILE: a job's file in another of the digitizer's
// languages, its content, or the findings of the checks of its contours. A command line whose output ends in one of GisExtensions(), or
// names a PostGIS database, without --to, goes to `gis` whole once it is
// read, so that GDAL is loaded only for the outputs that need it.
int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err, const GisHandOver& gis);

}  // namespace carvelin
