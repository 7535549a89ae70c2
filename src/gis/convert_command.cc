#include "gis/convert_command.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "gis/gis_target.h"

namespace carvelin {
namespace {

constexpr std::string_view kConvertUsage =
    "Usage: carvelin-convert FILE -o OUT.asc|OUT.hpgl|OUT.dmpl\n"
    "       carvelin-convert FILE -o OUT.gpkg|OUT.shp|OUT.geojson|OUT.dxf|OUT.kml\n"
    "                        [--gcp X,Y,E,N ... --crs CRS] [--merge TOL] [--simplify TOL]\n"
    "Writes a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) in another of its languages, as the digitizer\n"
    "would have written the same job: an ASCII graphics job's symbols are drawn\n"
    "as the first job of a run draws them; a plotter file's pen paths are drawn\n"
    "again as paths, or become one ASCII graphics line record per segment.\n"
    "\n"
    "Or writes its features for GIS and CAD programs through GDAL: lines,\n"
    "contours and pen paths as line strings, well symbols and point markers as\n"
    "points with their kind and size (inches). GeoPackage and KML hold a layer\n"
    "of lines and one of points; OUT.shp holds the lines and OUT_points.shp the\n"
    "points; GeoJSON holds all in one; DXF has a layer for each kind of feature.\n"
    "Coordinates are inches unless control points place the map.\n"
    "\n"
    "  -o OUT          the file to write; its ending picks the language or format\n"
    "  --gcp X,Y,E,N   a control point: X,Y inches in the job's file, E,N on the\n"
    "                  map; three or more fit an affine transform by least squares,\n"
    "                  whose residuals and RMS are printed\n"
    "  --crs CRS       the map's coordinate reference system, as GDAL names it\n"
    "                  (EPSG:32614); needs control points\n"
    "  --merge TOL     snap the ends of line segments nearer than TOL inches and\n"
    "                  join their chains into line strings\n"
    "  --simplify TOL  thin contours, keeping within TOL inches of them and\n"
    "                  crossing none\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n"
    "\n"
    "Exit status: 0 written, 1 the file could not be read, converted or written,\n"
    "2 a bad command line.\n";

std::string TakeTolerance(const std::string& text, std::optional<double>& tolerance) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
    return "the tolerance must be a number of inches above zero";
  }
  tolerance = value;
  return "";
}

bool AsksForGis(const GisRequest& request) {
  return !request.control_points.empty() || !request.coordinate_system.empty() ||
         request.simplify || request.merge;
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
        const ConversionTarget* target = FindConversionTarget(output, targets);
        if (!target) return "the output's name must end in " + ConversionExtensions(targets);
        if (FindConversionTarget(output, gis_only)) return RefuseGisRequest(request);
        if (AsksForGis(request)) {
          return "control points, coordinate systems and cleaning are for the GIS and CAD formats (" +
                 ConversionExtensions(gis_only) + ")";
        }
        return "";
      },
      [&](JobSource& job, const std::string& output, WholeFiles& files, std::ostream& out) {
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
          if (value.empty()) return "names no coordinate system";
          if (!request.coordinate_system.empty()) return "only one coordinate system is allowed";
          request.coordinate_system = value;
          return "";
        }},
       {"--simplify", [&](const std::string& value) { return TakeTolerance(value, request.simplify); }},
       {"--merge", [&](const std::string& value) { return TakeTolerance(value, request.merge); }}}};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
