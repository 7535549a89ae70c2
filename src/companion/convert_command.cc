#include "companion/convert_command.h"

#include <optional>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "companion/file_name.h"

namespace carvelin {
namespace {

constexpr std::string_view kGisExtensions[] = {"gpkg", "shp", "geojson", "dxf", "kml"};
constexpr std::string_view kGisOptions[] = {"--gcp", "--crs", "--merge", "--simplify"};

bool IsGisOutput(std::string_view name) {
  if (NamesPostGis(name)) return true;
  const std::string extension = LowerCaseExtension(name);
  for (const std::string_view gis : kGisExtensions) {
    if (gis == extension) return true;
  }
  return false;
}

// The output a command line names first, unless it asks for the usage or
// the version, which need no GIS.
std::optional<std::string> NamedOutput(const std::vector<std::string>& arguments) {
  std::optional<std::string> output;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help" || argument == "--version") return std::nullopt;
    if (argument == "-o" && i + 1 < arguments.size() && !output) output = arguments[i + 1];
  }
  return output;
}

std::string Endings(ConversionTargets languages, std::span<const std::string_view> gis) {
  std::vector<std::string> endings;
  for (const ConversionTarget* target : languages) endings.emplace_back(target->extension());
  endings.insert(endings.end(), gis.begin(), gis.end());
  return ExtensionList(endings);
}

}  // namespace

const std::string_view kConvertUsage =
    "Usage: carvelin-convert FILE -o OUT.asc|OUT.hpgl|OUT.dmpl\n"
    "       carvelin-convert FILE -o OUT.gpkg|OUT.shp|OUT.geojson|OUT.dxf|OUT.kml|PG:CONN\n"
    "                        [--gcp X,Y,E,N ... --crs CRS] [--merge TOL] [--simplify TOL]\n"
    "                        [--append] [--sheet NAME] [--layer-prefix P]\n"
    "Writes a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) in another of its languages, as the digitizer\n"
    "would have written the same job: an ASCII graphics job's symbols are drawn\n"
    "as the first job of a run draws them; a plotter file's pen paths are drawn\n"
    "again as paths, or become one ASCII graphics line record per segment.\n"
    "\n"
    "Or writes its features for GIS and CAD programs through GDAL: lines,\n"
    "contours and pen paths as line strings, well symbols and point markers as\n"
    "points with their kind and size (inches), each with its sheet and source\n"
    "(the job's file). GeoPackage, KML and PostGIS hold a layer of lines and one\n"
    "of points; OUT.shp holds the lines and OUT_points.shp the points; GeoJSON\n"
    "holds all in one; DXF has a layer for each kind of feature and no\n"
    "attributes. Coordinates are inches unless control points place the map.\n"
    "\n"
    "  -o OUT             the file to write; its ending picks the language or\n"
    "                     format; PG:CONN the PostGIS database of the libpq\n"
    "                     connection string CONN (\"dbname=maps host=db\"), its\n"
    "                     password from PGPASSWORD or ~/.pgpass, never in CONN\n"
    "  --gcp X,Y,E,N      a control point: X,Y inches in the job's file, E,N on\n"
    "                     the map; three or more fit an affine transform by least\n"
    "                     squares, whose residuals and RMS are printed\n"
    "  --crs CRS          the map's coordinate reference system: an authority code\n"
    "                     (EPSG:32614), a PROJ string, WKT or PROJJSON that names\n"
    "                     no file, grid or web address; needs control points, and\n"
    "                     KML from control points needs it\n"
    "  --merge TOL        snap the ends of line segments nearer than TOL inches\n"
    "                     and join their chains into line strings\n"
    "  --simplify TOL     thin contours, keeping within TOL inches of them and\n"
    "                     crossing none\n"
    "  --append           add the job to the layers of a GeoPackage or PostGIS\n"
    "                     output, in one transaction, making them if they are not\n"
    "                     there; their coordinate system must be the job's\n"
    "  --sheet NAME       the sheet of every feature; the job file's name without\n"
    "                     its ending if not given\n"
    "  --layer-prefix P   name the layers P_lines and P_points\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "\n"
    "A job whose file did not end (cut short, or still being written) is converted\n"
    "from its complete records, with a warning. An output replaces the file of its\n"
    "name only once it is complete; --append adds to it in one transaction.\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be read, converted or written,\n"
    "or a feature lies outside the coordinate system's domain; 2 a bad command\n"
    "line, or control points that place the map beyond finite numbers.\n";

std::span<const std::string_view> GisExtensions() { return kGisExtensions; }

bool NamesPostGis(std::string_view output) { return output.starts_with("PG:") || output.starts_with("pg:"); }

std::string RefuseLayerOptions(const LayerOptions& options, LayerAbilities abilities) {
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
  const std::optional<std::string> output = NamedOutput(arguments);
  if (output && IsGisOutput(*output)) return gis(arguments);
  bool asks_for_gis = false;
  LayerOptions layer_options;
  std::vector<CompanionOption> options;
  for (const std::string_view option : kGisOptions) {
    options.push_back({option, [&](const std::string&) {
                         asks_for_gis = true;
                         return std::string();
                       }});
  }
  options.push_back({"--sheet", [&](const std::string&) {
                       layer_options.sheet = true;
                       return std::string();
                     }});
  options.push_back({"--layer-prefix", [&](const std::string&) {
                       layer_options.layer_prefix = true;
                       return std::string();
                     }});
  options.push_back({"--append",
                     [&](const std::string&) {
                       layer_options.append = true;
                       return std::string();
                     },
                     true});
  const CompanionProgram program{
      "carvelin-convert", kConvertUsage,
      [&](const std::string& output) -> std::string {
        if (!FindConversionTarget(output, LanguageTargets())) {
          return "the output's name must end in " + Endings(LanguageTargets(), kGisExtensions) +
                 ", or be a PostGIS database's (PG:...)";
        }
        const std::string refusal = RefuseLayerOptions(layer_options, {});
        if (!refusal.empty()) return refusal;
        if (asks_for_gis) {
          return "control points, coordinate systems and cleaning are for the GIS and CAD formats (" +
                 Endings({}, kGisExtensions) + ")";
        }
        return "";
      },
      [&](JobSource& job, const std::string&, const std::string& output, WholeFiles& files,
          std::ostream& out) {
        FindConversionTarget(output, LanguageTargets())->Write(job, output, files, out);
      },
      options};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
