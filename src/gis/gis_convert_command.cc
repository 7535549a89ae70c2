#include "gis/gis_convert_command.h"

#include <charconv>
#include <optional>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "companion/convert_command.h"
#include "gis/cleaning.h"
#include "gis/crs.h"
#include "gis/gis_target.h"
#include "gis/postgis_connection.h"
#include "gis/postgis_target.h"

namespace carvelin {
namespace {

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
  if (refusal.empty()) refusal = RefuseLayerOptions(LayerOptionsOf(request), kPostGisAbilities);
  if (refusal.empty()) refusal = RefuseGisRequest(request);
  return refusal;
}

}  // namespace

int RunGisConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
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
        const std::string refusal = RefuseLayerOptions(LayerOptionsOf(request), gis ? gis->abilities() : LayerAbilities{});
        if (!refusal.empty()) return refusal;
        if (gis) return gis->RefuseRequest();
        if (AsksForGis(request)) {
          return "control points, coordinate systems and cleaning are for the GIS and CAD formats (" +
                 ConversionExtensions(gis_only) + ")";
        }
        return "";
      },
      [&](JobSource& job, const std::string& input, const std::string& output, WholeFiles& files,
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
