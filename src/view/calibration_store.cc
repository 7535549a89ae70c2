#include "view/calibration_store.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "fit/points_file.h"
#include "platform/whole_files.h"
#include "readers/attributes_file.h"
#include "view/claimed_file.h"
#include "view/json_text.h"
#include "view/map_coordinates.h"

namespace carvelin {
namespace {

WriteAnswer Line(int status, std::string line) { return {status, std::move(line) + "\n"}; }

template <typename Value>
Value Taken(std::variant<Value, std::string> read) {
  if (std::string* fault = std::get_if<std::string>(&read)) throw std::runtime_error(*fault);
  return std::get<Value>(read);
}

void AppendNumberOrNull(std::string& json, std::optional<double> value) {
  if (value) {
    AppendJsonDouble(json, *value);
  } else {
    json += "null";
  }
}

void AppendTextOrNull(std::string& json, const std::optional<std::string>& text) {
  if (text) {
    AppendJsonString(json, *text);
  } else {
    json += "null";
  }
}

void AppendList(std::string& json, std::initializer_list<double> values) {
  json += '[';
  for (const double value : values) {
    if (json.back() != '[') json += ',';
    AppendJsonDouble(json, value);
  }
  json += ']';
}

void AppendSystem(std::string& json, const std::string& text, const MapSystem& system) {
  json += "{\"text\":";
  AppendJsonString(json, text);
  json += ",\"name\":";
  AppendJsonString(json, system.name());
  json += system.projected() ? ",\"projected\":true" : ",\"projected\":false";
  json += ",\"unit\":";
  AppendJsonString(json, system.unit());
  json += ",\"metresPerUnit\":";
  AppendJsonDouble(json, system.metres_per_unit());
  json += '}';
}

void AppendPoint(std::string& json, const CalibrationPoint& point, const Calibration& calibration, std::size_t i) {
  json += "{\"x\":";
  AppendJsonDouble(json, point.point.tablet.x);
  json += ",\"y\":";
  AppendJsonDouble(json, point.point.tablet.y);
  json += ",\"east\":";
  AppendJsonDouble(json, point.point.map.x);
  json += ",\"north\":";
  AppendJsonDouble(json, point.point.map.y);
  json += point.enabled ? ",\"enabled\":true" : ",\"enabled\":false";
  const bool fitted = calibration.fit.has_value();
  const auto part = [&](const char* key, std::optional<double> value) {
    json += key;
    AppendNumberOrNull(json, value);
  };
  part(",\"dE\":", fitted ? std::optional(calibration.rows[i].residual.east) : std::nullopt);
  part(",\"dN\":", fitted ? std::optional(calibration.rows[i].residual.north) : std::nullopt);
  part(",\"residual\":", fitted ? std::optional(calibration.rows[i].residual.distance) : std::nullopt);
  const std::optional<Residual> left_out = fitted ? calibration.rows[i].left_out : std::nullopt;
  part(",\"leftOut\":", left_out ? std::optional(left_out->distance) : std::nullopt);
  json += '}';
}

void AppendTransform(std::string& json, const Fit& fit) {
  const Fit::Scaling& tablet = fit.tablet_scaling();
  const Fit::Scaling& map = fit.map_scaling();
  json += "{\"tablet\":";
  AppendList(json, {tablet.centre.x, tablet.centre.y, tablet.scale});
  json += ",\"map\":";
  AppendList(json, {map.centre.x, map.centre.y, map.scale});
  json += ",\"coefficients\":[";
  for (const double c : fit.coefficients()) {
    if (json.back() != '[') json += ',';
    AppendJsonDouble(json, c);
  }
  json += "]}";
}

}  // namespace

CalibrationStore::CalibrationStore(KeptFile& file, std::string file_name, std::string job_name, LiveDrawing& drawing,
                                   Say say)
    : file_(file),
      file_name_(std::move(file_name)),
      job_name_(std::move(job_name)),
      drawing_(drawing),
      say_(std::move(say)) {}

void CalibrationStore::Open() {
  const std::lock_guard lock(mutex_);
  read_only_ = ReadOnlyUnlessClaimed(file_, file_name_);
  if (read_only_) Notice(*read_only_);
  try {
    const std::optional<std::string> text = file_.Read();
    if (text) {
      const PointsFile file = ParsePointsFile(*text);
      State state{file.points, file.fit.value_or(FitKind::kAffine), file.system, file.job, nullptr};
      if (!file.system.empty()) state.system = std::make_shared<const MapSystem>(MapSystem::Of(file.system));
      state_ = std::move(state);
    }
  } catch (const FileError& error) {
    read_only_ = std::string(error.what()) + "; nothing is applied from it, and it is not written";
    Notice(*read_only_);
  } catch (const std::runtime_error& error) {
    // FitError of a malformed file, or the refusal of its system.
    stale_ = "could not be taken";
    Notice(file_name_ + ": " + error.what() + "; nothing is applied from it, and it is kept aside at the first change");
  }
  Publish();
}

std::optional<WriteAnswer> CalibrationStore::Refusal(std::uint64_t version) const {
  if (read_only_) return Line(403, *read_only_);
  if (version != version_) {
    return Line(409, "the calibration has changed since version " + std::to_string(version) + " (now " +
                         std::to_string(version_) + "): take the new one and try again");
  }
  return std::nullopt;
}

Position CalibrationStore::MapPointOf(const TypedMapPoint& typed, const State& state) const {
  if (!typed.degrees) {
    return {Taken(ReadMapNumber(typed.first, "the easting")), Taken(ReadMapNumber(typed.second, "the northing"))};
  }
  const double longitude = Taken(ReadAngle(typed.first, AngleAxis::kLongitude));
  const double latitude = Taken(ReadAngle(typed.second, AngleAxis::kLatitude));
  if (!state.system) throw std::runtime_error("a longitude and latitude need the map's coordinate system first");
  const std::optional<Position> map = state.system->FromLonLat(longitude, latitude);
  if (!map) throw std::runtime_error("the longitude and latitude are beyond what " + state.system->name() + " maps");
  return *map;
}

void CalibrationStore::Apply(const CalibrationChange& change, State& state) const {
  const auto point_of = [&state](std::size_t number) -> CalibrationPoint& {
    if (number > state.points.size()) {
      throw std::runtime_error("there is no control point " + std::to_string(number) + " (there are " +
                               std::to_string(state.points.size()) + ")");
    }
    return state.points[number - 1];
  };
  if (const auto* add = std::get_if<AddControlPoint>(&change)) {
    state.points.push_back({{add->tablet, MapPointOf(add->map, state)}, true});
  } else if (const auto* set = std::get_if<SetControlPoint>(&change)) {
    CalibrationPoint& point = point_of(set->point);
    CalibrationPoint changed = point;
    if (set->tablet) changed.point.tablet = *set->tablet;
    if (set->map) changed.point.map = MapPointOf(*set->map, state);
    if (set->enabled) changed.enabled = *set->enabled;
    point = changed;
  } else if (const auto* remove = std::get_if<RemoveControlPoint>(&change)) {
    point_of(remove->point);
    state.points.erase(state.points.begin() + static_cast<std::ptrdiff_t>(remove->point - 1));
  } else if (const auto* fit = std::get_if<SetFitKind>(&change)) {
    state.kind = fit->kind;
  } else if (const auto* system = std::get_if<SetMapSystem>(&change)) {
    state.system = std::make_shared<const MapSystem>(MapSystem::Of(system->text));
    state.system_text = system->text;
  }
}

WriteAnswer CalibrationStore::Change(const CalibrationRequest& request) {
  const std::lock_guard lock(mutex_);
  if (const std::optional<WriteAnswer> refusal = Refusal(request.version)) return *refusal;
  State state = state_;
  try {
    Apply(request.change, state);
  } catch (const std::runtime_error& error) {
    return Line(400, error.what());
  }
  return Save(std::move(state));
}

WriteAnswer CalibrationStore::Save(State state) {
  // Points picked before the job's first feature is read stay the file's.
  state.job = job_mark_.value_or(state.job);
  PointsFile file{state.system ? state.system->wkt() : std::string(), state.kind, state.job, state.points};
  try {
    const std::string text = PointsFileText(file);
    if (!stale_.empty()) {
      const std::string aside = file_.MoveAside();
      Notice(file_name_ + " " + stale_ + ": it is kept as " + aside);
      stale_.clear();
    }
    file_.Replace(text);
  } catch (const FitError& error) {
    return Line(400, error.what());
  } catch (const FileError& error) {
    return Line(500, std::string(error.what()) + "; " + file_name_ + " is as it was");
  }
  state_ = std::move(state);
  Publish();
  return Line(200, "{\"version\":" + std::to_string(version_) + "}");
}

WriteAnswer CalibrationStore::LonLat(Position map) {
  const std::lock_guard lock(mutex_);
  const std::optional<Position> degrees = state_.system ? state_.system->ToLonLat(map) : std::nullopt;
  if (!degrees) return Line(404, "there is no longitude and latitude of that point");
  std::string json = "{\"longitude\":";
  AppendJsonDouble(json, degrees->x);
  json += ",\"latitude\":";
  AppendJsonDouble(json, degrees->y);
  return {200, json + "}"};
}

void CalibrationStore::StartOver() {
  const std::lock_guard lock(mutex_);
  job_mark_.reset();
}

void CalibrationStore::Add(const JobFeature& feature) {
  const std::optional<FeatureKey> key = KeyOf(feature);
  if (!key) return;
  const std::lock_guard lock(mutex_);
  if (job_mark_) return;
  std::string kind(KindName(key->kind));
  std::replace(kind.begin(), kind.end(), ' ', '-');
  job_mark_ = kind + ":" + std::to_string(key->x_thousandths) + ":" + std::to_string(key->y_thousandths);
  if (state_.job.empty() || state_.job == *job_mark_ || !stale_.empty()) return;
  stale_ = "did not match " + job_name_;
  Notice(file_name_ + " does not match " + job_name_ + " (its points were picked on a job that began with " +
         "another feature): they are not applied");
  state_ = State{};
  unpublished_ = true;
}

void CalibrationStore::Flush() {
  const std::lock_guard lock(mutex_);
  if (unpublished_) Publish();
}

void CalibrationStore::Publish() {
  unpublished_ = false;
  ++version_;
  drawing_.PublishCalibration(version_, Json());
}

std::string CalibrationStore::Json() const {
  const std::vector<Calibration> every = CalibrateEveryKind(state_.points);
  const Calibration& chosen =
      *std::find_if(every.begin(), every.end(), [&](const Calibration& c) { return c.kind == state_.kind; });
  std::string json = "{\"version\":";
  AppendJsonInteger(json, static_cast<long long>(version_));
  json += read_only_ ? ",\"readOnly\":true" : ",\"readOnly\":false";
  json += ",\"notice\":";
  AppendTextOrNull(json, notice_);
  json += ",\"system\":";
  if (state_.system) {
    AppendSystem(json, state_.system_text, *state_.system);
  } else {
    json += "null";
  }
  json += ",\"fit\":";
  AppendJsonString(json, FitKindName(state_.kind));
  json += ",\"refusal\":";
  AppendJsonString(json, chosen.refusal);
  json += ",\"points\":[";
  for (std::size_t i = 0; i < state_.points.size(); ++i) {
    if (i > 0) json += ',';
    AppendPoint(json, state_.points[i], chosen, i);
  }
  json += "],\"rms\":";
  AppendNumberOrNull(json, chosen.fit ? std::optional(chosen.fit->rms()) : std::nullopt);
  json += ",\"kinds\":[";
  for (const Calibration& kind : every) {
    if (json.back() != '[') json += ',';
    json += "{\"fit\":";
    AppendJsonString(json, FitKindName(kind.kind));
    json += ",\"rms\":";
    AppendNumberOrNull(json, kind.fit ? std::optional(kind.fit->rms()) : std::nullopt);
    json += ",\"refusal\":";
    AppendJsonString(json, kind.refusal);
    json += '}';
  }
  json += "],\"transform\":";
  if (chosen.fit) {
    AppendTransform(json, *chosen.fit);
  } else {
    json += "null";
  }
  return json + "}";
}

void CalibrationStore::Notice(std::string line) {
  say_(line);
  notice_ = std::move(line);
}

}  // namespace carvelin
