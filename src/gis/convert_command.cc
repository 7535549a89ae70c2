#include "gis/convert_command.h"

#include <charconv>
#include <optional>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/gis_target.h"
#include "gis/postgis_connection.h"
#include "gis/postgis_target.h"

namespace carvelin {
namespace {

constexpr std::string_view kConvertUsage =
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
    "An output replaces the file of its name only once it is complete; --append\n"
    "adds to it in one transaction.\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be read, converted or written,\n"
    "or a feature lies outside the coordinate system's domain; 2 a bad command\n"
    "line, or control points that place the map beyond finite numbers.\n";

std::string TakeTolerance(const std::string& text, std::optional<double>& tolerance) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) value = 0;
  const std::string refusal = RefuseTolerance(value);
  if (refusal.empty()) tolerance = value;
  return refusal;
}

bool AsksForGis(const GisRequest& request) {
  return !request.control_points.empty() || !request.coordinate_system.empty() ||
         request.simplify || request.merge;
}

std::string RefusePostGisOutput(const std::string& output, const GisRequest& request) {
  std::string refusal = RefusePostGisName(output);
  if (refusal.empty()) refusal = RefuseLayerOptions(request, kPostGisAbilities);
  if (refusal.empty()) refusal = RefuseGisRequest(request);
  return refusal;
}

}  // namespace

int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err) {
  GisRequest request;
  const std::vector<GisTarget> gis_targets = GisTargets(request);
  std::vector<const ConversionTarget*> targets(LanguageTargets().begin(), LanguageTargets().end());
  for (const GisTarget& target : gis_targets) targets.push_back(&target);
  std::vector<const ConversionTarget*> gis_only(targets.begin() + LanguageTargets().size(), targets.end());

  const CompanionProgram program{
      "carvelin-convert", kConvertUsage,
      [&](const std::string& output) -> std::string {
        if (NamesPostGis(output)) return RefusePostGisOutput(output, request);
        const ConversionTarget* target = FindConversionTarget(output, targets);
        if (!target) {
          return "the output's name must end in " + ConversionExtensions(targets) +
                 ", or be a PostGIS database's (PG:...)";
        }
        const GisTarget* gis = nullptr;
        for (const GisTarget& candidate : gis_targets) {
          if (&candidate == target) gis = &candidate;
        }
        const std::string refusal = RefuseLayerOptions(request, gis ? gis->abilities() : LayerAbilities{});
        if (!refusal.empty()) return refusal;
        if (gis) return gis->RefuseRequest();
        if (AsksForGis(request)) {
          return "control points, coordinate systems and cleaning are for the GIS and CAD formats (" +
                 ConversionExtensions(gis_only) + ")";
        }
        return "";
      },
      [&](const Job& job, const std::string& input, const std::string& output, WholeFiles& files,
          std::ostream& out) {
        request.source = input;
        if (NamesPostGis(output)) return PostGisTarget(request).Write(job, output, out);
        FindConversionTarget(output, targets)->Write(job, output, files, out);
      },
      {{"--gcp",
        [&](const std::string& value) -> std::string {
          const std::optional<ControlPoint> point = ParseControlPoint(value);
          if (!point) return "a control point is X,Y,E,N: four numbers apart by commas";
          request.control_points.push_back(*point);
          return "";
        }},
       {"--crs",
        [&](const std::string& value) -> std::string {
          if (!request.coordinate_system.empty()) return "only one coordinate system is allowed";
          request.coordinate_system = value;
          return RefuseCoordinateSystemText(value);
        }},
       {"--simplify", [&](const std::string& value) { return TakeTolerance(value, request.simplify); }},
       {"--merge", [&](const std::string& value) { return TakeTolerance(value, request.merge); }},
       {"--sheet",
        [&](const std::string& value) -> std::string {
          if (value.empty()) return "names no sheet";
          request.sheet = value;
          return "";
        }},
       {"--layer-prefix",
        [&](const std::string& value) {
          request.layer_prefix = value;
          return RefuseLayerPrefix(value);
        }},
       {"--append",
        [&](const std::string&) {
          request.append = true;
          return "";
        },
        true}},
      ShownOutput};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
