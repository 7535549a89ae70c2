#include "gis/gis_convert_command.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "companion/companion_program.h"
#include "companion/conversion.h"
#include "companion/convert_command.h"
#include "fit/fit.h"
#include "fit/points_file.h"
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

std::string TakeIndexInterval(const std::string& text, std::optional<double>& interval) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
    return "the index interval must be an elevation difference above zero";
  }
  interval = value;
  return "";
}

std::string TakeSystem(const std::string& text, std::string& system) {
  if (!system.empty()) return "only one coordinate system is allowed";
  system = text;
  return RefuseCoordinateSystemText(text);
}

// A file of control points holds a few dozen lines: a larger one is no
// such file, and is not read whole.
constexpr std::size_t kMostControlPointBytes = 1 << 20;

WholeFiles::Pieces GatherControlPoints(std::string& text) {
  return [&text](std::string_view piece) {
    if (text.size() + piece.size() > kMostControlPointBytes) {
      throw std::runtime_error("a file of control points is 1 MiB at most");
    }
    text += piece;
  };
}

std::string ControlPointText(const std::string& name, WholeFiles& files) {
  std::string text;
  files.ReadPieces(name, GatherControlPoints(text));
  return text;
}

std::string TakeFit(const std::string& text, std::optional<FitKind>& fit) {
  if (fit) return "only one fit is allowed";
  fit = FitKindNamed(text);
  return fit ? "" : "the fit is similarity, affine, projective or polynomial";
}

// What the command line does not give of the job's points file `name`
// (its control points, system and fit) into `request`; says how much it
// gave (nothing when there is no such file), or throws what the file's
// reading throws and FitError with the reason it will not do.
std::string TakePointsFile(const std::string& name, WholeFiles& files, GisRequest& request) {
  std::string text;
  if (!files.ReadFileIfThere(name, GatherControlPoints(text))) return "";
  const PointsFile file = ParsePointsFile(text);
  for (const CalibrationPoint& point : file.points) {
    if (point.enabled) request.control_points.push_back(point.point);
  }
  if (request.control_points.empty()) throw FitError("it names no enabled control point");
  if (request.coordinate_system.empty() && !file.system.empty()) {
    if (const std::string refusal = RefuseCoordinateSystemText(file.system); !refusal.empty()) {
      throw FitError(refusal);
    }
    request.coordinate_system = file.system;
  }
  if (!request.fit) request.fit = file.fit;
  const FitKind kind = request.fit.value_or(FitKind::kAffine);
  Fit::Of(kind, request.control_points);
  return "control points from " + name + ": " + std::to_string(request.control_points.size()) + " of " +
         std::to_string(file.points.size()) + " enabled, " + std::string(FitKindName(kind)) + "\n";
}

bool AsksForGis(const GisRequest& request) {
  return !request.control_points.empty() || !request.coordinate_system.empty() || request.fit ||
         !request.target_system.empty() || request.simplify || request.merge || request.three_d ||
         request.index_interval;
}

std::string RefusePostGisOutput(const std::string& output, GisRequest& request) {
  std::string refusal = RefusePostGisName(output);
  if (refusal.empty()) refusal = RefuseLayerOptions(LayerOptionsOf(request), kPostGisAbilities);
  if (refusal.empty() && request.index_interval) refusal = kIndexIntervalRefusal;
  if (refusal.empty()) refusal = RefuseGisRequest(request);
  return refusal;
}

}  // namespace

int RunGisConvert(const std::vector<std::string>& arguments, WholeFiles& files, std::ostream& out,
                  std::ostream& err) {
  GisRequest request;
  // Control points on the command line, or none wanted: the job's points
  // file is left unread.
  bool points_given = false;
  std::string points_note;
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
        if (NamesPostGis(output) && !language) return RefusePostGisOutput(output, request);
        const ConversionTarget* target = target_of(output);
        if (!target) {
          return UnknownOutputRefusal();
        }
        const GisTarget* gis = gis_target_of(target);
        const std::string refusal =
            RefuseLayerOptions(LayerOptionsOf(request), gis ? gis->abilities() : LayerAbilities{});
        if (!refusal.empty()) return refusal;
        if (!gis) return AsksForGis(request) ? GisOptionsRefusal() : "";
        const std::string gis_refusal = RefuseGisRequest(request);
        return gis_refusal.empty() ? gis->RefuseRequest() : gis_refusal;
      },
      [&](JobSource& job, const std::string& input, const std::string& output, WholeFiles& files,
          std::ostream& out) {
        request.source = input;
        out << points_note;
        const ConversionTarget* target = NamesPostGis(output) && !language ? nullptr : target_of(output);
        if (target && !gis_target_of(target)) {
          return WriteLanguage(*target, job, input, output, request.attributes, files, out);
        }
        // Before anything is written: a file that is none writes nothing.
        ReadAttributes(request, files);
        if (!target) return PostGisTarget(request).Write(job, output, out);
        return target->Write(job, output, files, out);
      },
      ConvertOptions([&](std::string_view name, const std::string& value) -> std::string {
        if (name == "to") return TakeLanguage(value, language);
        if (name == "gcp" || name == "gcp-file" || name == "no-points") points_given = true;
        if (name == "no-points") return "";
        if (name == "fit") return TakeFit(value, request.fit);
        if (name == "gcp") {
          const std::optional<ControlPoint> point = ParseControlPoint(value);
          if (!point) return "a control point is X,Y,E,N: four numbers apart by commas";
          request.control_points.push_back(*point);
          return "";
        }
        if (name == "gcp-file") {
          try {
            const std::vector<ControlPoint> points = ParseControlPointFile(ControlPointText(value, files));
            request.control_points.insert(request.control_points.end(), points.begin(), points.end());
            return "";
          } catch (const std::runtime_error& error) {
            return error.what();
          }
        }
        if (name == "crs") return TakeSystem(value, request.coordinate_system);
        if (name == "to-crs") return TakeSystem(value, request.target_system);
        if (name == "sheet") {
          request.sheet = value;
          return "";
        }
        if (name == "layer-prefix") {
          request.layer_prefix = value;
          return RefuseLayerPrefix(value);
        }
        if (name == "append") {
          request.append = true;
          return "";
        }
        if (name == "attributes" || name == "no-attributes") {
          return TakeAttributesOption(name, value, request.attributes);
        }
        if (name == "3d") {
          request.three_d = true;
          return "";
        }
        if (name == "replace-sheet") {
          request.replace_sheet = true;
          return "";
        }
        if (name == "index-interval") return TakeIndexInterval(value, request.index_interval);
        return TakeTolerance(value, name == "merge" ? request.merge : request.simplify);
      }),
      true,
      {},
      ShownOutput,
      [&](const std::string& input, const std::string& output) -> std::string {
        const bool for_gis = !language && (NamesPostGis(output) || gis_target_of(target_of(output)));
        if (points_given || !for_gis) return "";
        const std::string name = PointsFileName(input);
        try {
          points_note = TakePointsFile(name, files, request);
        } catch (const std::runtime_error& error) {
          return name + ": " + error.what();
        }
        return "";
      }};
  return RunCompanion(program, arguments, files, out, err);
}

}  // namespace carvelin
