#include "gis/convert_command.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/gis_target.h"

namespace carvelin {
namespace {

constexpr std::string_view kConvertUsage =
    "Usage: carvelin-convert FILE -o OUT.asc|OUT.hpgl|OUT.dmpl [--to asc|hpgl|dmpl]\n"
    "       carvelin-convert FILE -o OUT.gpkg|OUT.shp|OUT.geojson|OUT.dxf|OUT.kml\n"
    "                        [--gcp X,Y,E,N ... | --gcp-file FILE] [--crs CRS [--to-crs CRS]]\n"
    "                        [--merge TOL] [--simplify TOL]\n"
    "       carvelin-convert --info FILE\n"
    "Writes a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) in another of its languages, as the digitizer\n"
    "would have written the same job: an ASCII graphics job's symbols are drawn\n"
    "as the first job of a run draws them; a plotter file's pen paths are drawn\n"
    "again as paths, or become one ASCII graphics line record per segment.\n"
    "HPGL files may also end in .plt or .hpg, DMPL files in .dmp.\n"
    "\n"
    "Or writes its features for GIS and CAD programs through GDAL: lines,\n"
    "contours and pen paths as line strings, well symbols and point markers as\n"
    "points with their kind and size (inches). GeoPackage and KML hold a layer\n"
    "of lines and one of points; OUT.shp holds the lines and OUT_points.shp the\n"
    "points; GeoJSON holds all in one; DXF has a layer for each kind of feature.\n"
    "Coordinates are inches unless control points place the map. GeoJSON needs\n"
    "the map's coordinate system (--crs), as every GIS reads it in one.\n"
    "One line on standard error tells what was written.\n"
    "\n"
    "  -o OUT, --output=OUT  the file to write; its ending picks the language or format\n"
    "  --to LANGUAGE         write this language (asc, hpgl or dmpl) whatever the\n"
    "                        output's name\n"
    "  --gcp X,Y,E,N         a control point: X,Y inches in the job's file, E,N on the\n"
    "                        map; three or more fit an affine transform by least\n"
    "                        squares, whose residuals and RMS are printed\n"
    "  --gcp-file FILE       control points from FILE: X,Y,E,N a line, or a QGIS\n"
    "                        georeferencer's .points file (rows with enable 0 left out)\n"
    "  --crs CRS             the map's coordinate reference system: an authority code\n"
    "                        (EPSG:32614), a PROJ string, WKT or PROJJSON that names no\n"
    "                        file, grid or web address; needs control points, and KML\n"
    "                        and GeoJSON need it\n"
    "  --to-crs CRS          reproject the placed map into this system, of the same\n"
    "                        forms (EPSG:4326 for longitude and latitude); needs --crs\n"
    "  --merge TOL           snap the ends of line segments nearer than TOL inches and\n"
    "                        join their chains into line strings\n"
    "  --simplify TOL        thin contours, keeping within TOL inches of them and\n"
    "                        crossing none\n"
    "  --info                list the job's content (language, features, extent,\n"
    "                        whether it ended) and write nothing\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "An output replaces the file of its name only once it is complete.\n"
    "\n"
    "Exit status: 0 written or listed; 1 the file could not be read, converted or\n"
    "written, or a feature lies outside the coordinate system's domain; 2 a bad\n"
    "command line, bad control points, control points that place the map beyond\n"
    "finite numbers, or a coordinate system that is refused or unknown.\n";

std::string TakeTolerance(const std::string& text, std::optional<double>& tolerance) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) value = 0;
  const std::string refusal = RefuseTolerance(value);
  if (refusal.empty()) tolerance = value;
  return refusal;
}

std::string TakeSystem(const std::string& text, std::string& system) {
  if (!system.empty()) return "only one coordinate system is allowed";
  system = text;
  return RefuseCoordinateSystemText(text);
}

// A file of control points holds a few dozen lines: a larger one is no
// such file, and is not read whole.
constexpr std::size_t kMostControlPointBytes = 1 << 20;

std::string ControlPointText(const std::string& name, WholeFiles& files) {
  std::string text;
  files.ReadPieces(name, [&text](std::string_view piece) {
    if (text.size() + piece.size() > kMostControlPointBytes) {
      throw std::runtime_error("a file of control points is 1 MiB at most");
    }
    text += piece;
  });
  return text;
}

bool AsksForGis(const GisRequest& request) {
  return !request.control_points.empty() || !request.coordinate_system.empty() ||
         !request.target_system.empty() || request.simplify || request.merge;
}

}  // namespace

int RunConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
               std::ostream& err) {
  GisRequest request;
  const ConversionTarget* language = nullptr;
  const std::vector<GisTarget> gis_targets = GisTargets(request);
  std::vector<const ConversionTarget*> targets(LanguageTargets().begin(), LanguageTargets().end());
  for (const GisTarget& target : gis_targets) targets.push_back(&target);
  const auto target_of = [&](const std::string& output) {
    return language ? language : FindConversionTarget(output, targets);
  };
  const auto gis_target_of = [&](const ConversionTarget* target) -> const GisTarget* {
    for (const GisTarget& gis : gis_targets) {
      if (&gis == target) return &gis;
    }
    return nullptr;
  };

  const CompanionProgram program{
      "carvelin-convert", kConvertUsage,
      [&](const std::string& output) -> std::string {
        const ConversionTarget* target = target_of(output);
        if (!target) {
          return "the output's name must end in " + ConversionExtensions(targets) +
                 ", or --to must name the language";
        }
        if (const GisTarget* gis = gis_target_of(target)) return gis->RefuseRequest();
        if (AsksForGis(request)) {
          const std::vector<const ConversionTarget*> gis_only(targets.begin() + LanguageTargets().size(),
                                                              targets.end());
          return "control points, coordinate systems and cleaning are for the GIS and CAD formats (" +
                 ConversionExtensions(gis_only) + ")";
        }
        return "";
      },
      [&](JobSource& job, const std::string& output, WholeFiles& files, std::ostream& out) {
        return target_of(output)->Write(job, output, files, out);
      },
      {{"to", '\0', "a language (asc, hpgl or dmpl)",
        [&](const std::string& value) -> std::string {
          if (language) return "only one language is allowed";
          language = FindConversionTargetByExtension(value, LanguageTargets());
          return language ? "" : "the language is asc, hpgl or dmpl";
        }},
       {"gcp", '\0', "a control point X,Y,E,N",
        [&](const std::string& value) -> std::string {
          const std::optional<ControlPoint> point = ParseControlPoint(value);
          if (!point) return "a control point is X,Y,E,N: four numbers apart by commas";
          request.control_points.push_back(*point);
          return "";
        }},
       {"gcp-file", '\0', "a file of control points",
        [&](const std::string& value) -> std::string {
          try {
            const std::vector<ControlPoint> points = ParseControlPointFile(ControlPointText(value, files));
            request.control_points.insert(request.control_points.end(), points.begin(), points.end());
            return "";
          } catch (const std::runtime_error& error) {
            return error.what();
          }
        }},
       {"crs", '\0', "a coordinate system",
        [&](const std::string& value) { return TakeSystem(value, request.coordinate_system); }},
       {"to-crs", '\0', "a coordinate system",
        [&](const std::string& value) { return TakeSystem(value, request.target_system); }},
       {"simplify", '\0', "a tolerance in inches",
        [&](const std::string& value) { return TakeTolerance(value, request.simplify); }},
       {"merge", '\0', "a tolerance in inches",
        [&](const std::string& value) { return TakeTolerance(value, request.merge); }}},
      true};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
