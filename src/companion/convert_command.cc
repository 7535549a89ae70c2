#include "companion/convert_command.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "checks/job_check.h"
#include "companion/attributes_choice.h"
#include "companion/companion_program.h"
#include "companion/file_name.h"
#include "readers/read_error.h"

namespace carvelin {
namespace {

constexpr std::string_view kGisExtensions[] = {"gpkg", "shp", "geojson", "dxf", "kml"};

// The options and what their values are, for the message when one is missing.
struct ConvertOption {
  std::string_view name;
  std::string_view value;
};
constexpr ConvertOption kOptions[] = {
    {"to", "a language (asc, hpgl or dmpl)"}, {"gcp", "a control point X,Y,E,N"},
    {"gcp-file", "a file of control points"}, {"fit", "a kind of fit (similarity, affine, projective or polynomial)"},
    {"no-points", ""},                        {"crs", "a coordinate system"},
    {"to-crs", "a coordinate system"},        {"simplify", "a tolerance in inches"},
    {"merge", "a tolerance in inches"},       {"sheet", "a sheet's name"},
    {"layer-prefix", "a prefix"},             {"append", ""},
    {"replace-sheet", ""},                    {"attributes", "an attributes file"},
    {"no-attributes", ""},                    {"3d", ""},
    {"index-interval", "an interval of elevations"},
};

bool IsGisOutput(std::string_view name) {
  if (NamesPostGis(name)) return true;
  const std::string extension = LowerCaseExtension(name);
  for (const std::string_view gis : kGisExtensions) {
    if (gis == extension) return true;
  }
  return false;
}

std::string TakeEndTolerance(const std::string& text, double& tolerance) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
    return "the tolerance must be a number of inches above zero";
  }
  tolerance = value;
  return "";
}

// carvelin-convert --check FILE: the findings on `out`, status 1 when
// there are any, or the job or its attributes cannot be read.
int RunCheck(JobSource& job, const std::string& input, const AttributesChoice& choice, double tolerance,
             WholeFiles& files, std::ostream& out, std::ostream& err) {
  std::vector<AttributeRow> rows;
  std::string attributes;
  try {
    if (std::optional<std::vector<AttributeRow>> read = ReadAttributeRows(choice, input, files)) {
      rows = std::move(*read);
      attributes = AttributesFileOf(choice, input);
    }
  } catch (const FileError& error) {
    err << "carvelin-convert: " << error.what() << "\n";
    return 1;
  }
  try {
    const CheckedJob checked = CheckJob(job, std::move(rows), attributes, tolerance);
    out << checked.text;
    const std::string warning = job.EndWarning();
    if (!warning.empty()) err << "carvelin-convert: " << input << ": warning: " << warning << "\n";
    return checked.clean ? 0 : 1;
  } catch (const ReadError& error) {
    err << "carvelin-convert: " << input << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace

const std::string_view kConvertUsage =
    "Usage: carvelin-convert FILE -o OUT.asc|OUT.hpgl|OUT.dmpl [--to asc|hpgl|dmpl]\n"
    "       carvelin-convert FILE\n"
    "                        -o OUT.gpkg|OUT.shp|OUT.geojson|OUT.dxf|OUT.kml|PG:CONN\n"
    "                        [--gcp X,Y,E,N ... | --gcp-file FILE | --no-points]\n"
    "                        [--fit KIND] [--crs CRS [--to-crs CRS]]\n"
    "                        [--merge TOL] [--simplify TOL]\n"
    "                        [--append [--replace-sheet]] [--sheet NAME]\n"
    "                        [--layer-prefix P] [--attributes FILE | --no-attributes]\n"
    "                        [--3d] [--index-interval N]\n"
    "       carvelin-convert --info FILE\n"
    "       carvelin-convert --check FILE [--attributes FILE | --no-attributes]\n"
    "                        [--end-tolerance TOL]\n"
    "Writes a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) in another of its languages, as the digitizer\n"
    "would have written the same job: an ASCII graphics job's symbols are drawn\n"
    "as the first job of a run draws them; a plotter file's pen paths are drawn\n"
    "again as paths, or become one ASCII graphics line record per segment.\n"
    "HPGL files may also end in .plt or .hpg, DMPL files in .dmp.\n"
    "\n"
    "Or writes its features for GIS and CAD programs through GDAL: lines,\n"
    "contours and pen paths as line strings, well symbols and point markers as\n"
    "points with their kind and size (inches), each with its sheet and source\n"
    "(the job's file). GeoPackage, KML and PostGIS hold a layer of lines and one\n"
    "of points; OUT.shp holds the lines and OUT_points.shp the points; GeoJSON\n"
    "holds all in one; DXF has a layer for each kind of feature and no\n"
    "attributes. Coordinates are inches unless control points place the map.\n"
    "Lines and points carry the elevation and the name that the job's attributes\n"
    "file (FILE.attributes.csv) gives them, and a withdrawn feature is left out.\n"
    "GeoJSON needs the map's coordinate system (--crs), as every GIS reads it in\n"
    "one. A GeoPackage holds each layer's default style for QGIS (QML) and other\n"
    "map servers (SLD) in its table layer_styles: the symbols as carvelin-plot\n"
    "draws them at their size on the map, contours labelled with their elevation.\n"
    "One line on standard error tells what was written.\n"
    "\n"
    "  -o OUT, --output=OUT  the file to write; its ending picks the language or\n"
    "                        format; PG:CONN the PostGIS database of the libpq\n"
    "                        connection string CONN (\"dbname=maps host=db\"), its\n"
    "                        password from PGPASSWORD or ~/.pgpass, never in CONN\n"
    "  --to LANGUAGE         write this language (asc, hpgl or dmpl) whatever the\n"
    "                        output's name\n"
    "  --gcp X,Y,E,N         a control point: X,Y inches in the job's file, E,N on\n"
    "                        the map; three or more fit an affine transform by least\n"
    "                        squares, whose residuals and RMS are printed\n"
    "  --gcp-file FILE       control points from FILE: X,Y,E,N a line, or a QGIS\n"
    "                        georeferencer's .points file (rows with enable 0 left\n"
    "                        out)\n"
    "  --no-points           leave the job's points file FILE.points unread; without\n"
    "                        --gcp or --gcp-file, its enabled control points place\n"
    "                        the map, in its system and by its fit unless --crs and\n"
    "                        --fit say otherwise\n"
    "  --fit KIND            how the control points place the map: similarity (shift,\n"
    "                        turn, one scale; two points or more), affine (the\n"
    "                        default; three), projective (four) or polynomial (second\n"
    "                        order; six)\n"
    "  --crs CRS             the map's coordinate reference system: an authority code\n"
    "                        (EPSG:32614), a PROJ string, WKT or PROJJSON that names\n"
    "                        no file, grid or web address; needs control points, and\n"
    "                        KML and GeoJSON need it\n"
    "  --to-crs CRS          reproject the placed map into this system, of the same\n"
    "                        forms (EPSG:4326 for longitude and latitude); needs\n"
    "                        --crs\n"
    "  --merge TOL           snap the ends of line segments nearer than TOL inches\n"
    "                        and join their chains into line strings\n"
    "  --simplify TOL        thin contours, keeping within TOL inches of them and\n"
    "                        crossing none\n"
    "  --append              add the job to the layers of a GeoPackage or PostGIS\n"
    "                        output, in one transaction, making them if they are not\n"
    "                        there; their coordinate system must be the job's, and\n"
    "                        a sheet they hold already is refused\n"
    "  --replace-sheet       with --append, delete the features of the job's sheet\n"
    "                        there and write the job's in the same transaction\n"
    "  --sheet NAME          the sheet of every feature; the job file's name without\n"
    "                        its ending if not given\n"
    "  --layer-prefix P      name the layers P_lines and P_points\n"
    "  --attributes FILE     the job's elevations, names and withdrawn features from\n"
    "                        FILE, not from FILE.attributes.csv beside the job\n"
    "  --no-attributes       leave the job's attributes file unread\n"
    "  --3d                  lines as 3D geometries at their elevation (DXF\n"
    "                        polylines at it; not KML); a line without one is refused\n"
    "  --index-interval N    a GeoPackage's style draws the contours whose elevation\n"
    "                        is a multiple of N heavier (index contours); five of\n"
    "                        the contours' interval if not given\n"
    "  --info                list the job's content (language, features, extent,\n"
    "                        whether it ended) and write nothing\n"
    "  --check               list by feature number, and write nothing: contours that\n"
    "                        cross another, contours' dangling ends, contours without\n"
    "                        an elevation, rows of the attributes file that match no\n"
    "                        feature\n"
    "  --end-tolerance TOL   with --check: how near in inches a contour's end must\n"
    "                        come to another contour's end or the map's edge (.02)\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "An output replaces the file of its name only once it is complete; --append\n"
    "adds to it in one transaction. A FIFO or a device of the name takes the\n"
    "digitizer's languages as a stream, and refuses the GIS formats. A job whose\n"
    "file did not end (cut short, or still being written) is converted from its\n"
    "complete records, with a warning.\n"
    "\n"
    "Exit status: 0 written or listed, or --check found nothing; 1 the file or its\n"
    "attributes file could not be read, converted or written, a feature lies\n"
    "outside the coordinate system's domain, or --check found something; 2 a bad\n"
    "command line, bad control points, control points that place the map beyond\n"
    "finite numbers, a coordinate system that is refused or unknown, or a line\n"
    "without an elevation with --3d; 128+N stopped by signal N, leaving no output\n"
    "begun.\n";

std::span<const std::string_view> GisExtensions() { return kGisExtensions; }

std::string UnknownOutputRefusal() {
  return "the output's name must end in " + ConversionExtensions(LanguageTargets(), kGisExtensions) +
         ", or be a PostGIS database's (PG:...), or --to must name the language";
}

std::string GisOptionsRefusal() {
  return "control points, coordinate systems, cleaning, --3d and --index-interval are for the GIS and CAD formats (" +
         ConversionExtensions({}, kGisExtensions) + ")";
}

std::vector<OptionSpec> ConvertOptions(const ConvertOptionTake& take) {
  std::vector<OptionSpec> options;
  for (const ConvertOption& option : kOptions) {
    options.push_back({option.name, '\0', option.value,
                       [take, name = option.name](const std::string& value) { return take(name, value); }});
  }
  return options;
}

std::string TakeLanguage(const std::string& value, const ConversionTarget*& language) {
  if (language) return "only one language is allowed";
  language = FindConversionTargetByExtension(value, LanguageTargets());
  return language ? "" : "the language is asc, hpgl or dmpl";
}

OutputSummary WriteLanguage(const ConversionTarget& language, JobSource& job, const std::string& input,
                            const std::string& output, const AttributesChoice& attributes, WholeFiles& files,
                            std::ostream& report) {
  OutputSummary summary = language.Write(job, output, files, report);
  if (const std::optional<std::string> note = AttributesLeftOut(attributes, input, output, files)) {
    summary.remarks.push_back(*note);
  }
  return summary;
}

bool NamesPostGis(std::string_view output) { return output.starts_with("PG:") || output.starts_with("pg:"); }

std::string RefuseLayerOptions(const LayerOptions& options, LayerAbilities abilities) {
  if (options.replace_sheet && !options.append) {
    return "--replace-sheet replaces a sheet of the data set that --append adds to, and needs it";
  }
  if (options.append && !abilities.appends) {
    return "--append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only";
  }
  if (options.layer_prefix && !abilities.names_layers) {
    return "--layer-prefix names the layers of a GeoPackage, KML or PostGIS output only";
  }
  if (options.sheet && !abilities.has_attributes) {
    return "--sheet is an attribute of the GIS formats' features (.gpkg, .shp, .geojson, .kml, PG:...) only";
  }
  return "";
}

int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err, const GisHandOver& gis) {
  const ConversionTarget* language = nullptr;
  bool asks_for_gis = false;
  LayerOptions layer_options;
  AttributesChoice attributes;
  double end_tolerance = kDefaultEndTolerance;
  std::vector<OptionSpec> options = ConvertOptions([&](std::string_view name, const std::string& value) {
    if (name == "to") return TakeLanguage(value, language);
    if (name == "attributes" || name == "no-attributes") return TakeAttributesOption(name, value, attributes);
    if (name == "sheet") {
      layer_options.sheet = true;
    } else if (name == "layer-prefix") {
      layer_options.layer_prefix = true;
    } else if (name == "append") {
      layer_options.append = true;
    } else if (name == "replace-sheet") {
      layer_options.replace_sheet = true;
    } else if (name != "no-points") {
      // The GIS options' values are the GIS program's to judge.
      asks_for_gis = true;
    }
    return std::string();
  });
  options.push_back({"end-tolerance", '\0', "a tolerance in inches",
                     [&](const std::string& value) { return TakeEndTolerance(value, end_tolerance); }});
  const CompanionProgram program{
      "carvelin-convert", kConvertUsage,
      [&](const std::string& output) -> std::string {
        const ConversionTarget* target = language ? language : FindConversionTarget(output, LanguageTargets());
        if (!target) {
          return UnknownOutputRefusal();
        }
        const std::string refusal = RefuseLayerOptions(layer_options, {});
        if (!refusal.empty()) return refusal;
        if (asks_for_gis) {
          return GisOptionsRefusal();
        }
        return "";
      },
      [&](JobSource& job, const std::string& input, const std::string& output, WholeFiles& files,
          std::ostream& out) {
        const ConversionTarget* target = language ? language : FindConversionTarget(output, LanguageTargets());
        return WriteLanguage(*target, job, input, output, attributes, files, out);
      },
      options,
      true,
      [&](const std::string& output) -> std::optional<int> {
        if (language || !IsGisOutput(output)) return std::nullopt;
        return gis(arguments);
      },
      {},
      {},
      Inspection{"check",
                 {"attributes", "no-attributes", "end-tolerance"},
                 {"end-tolerance"},
                 [&](JobSource& job, const std::string& input, WholeFiles& files, std::ostream& out,
                     std::ostream& err) { return RunCheck(job, input, attributes, end_tolerance, files, out, err); }}};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
