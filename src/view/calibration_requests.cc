#include "view/calibration_requests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "text/command_line.h"

namespace carvelin {
namespace {

using Json = nlohmann::json;

struct Refused {
  std::string line;
};

constexpr const char* kOneChange =
    "a calibration's write names one change: \"add\", \"set\", \"remove\", \"fit\" or \"system\"";

std::uint64_t VersionOf(const Json& json) {
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_unsigned()) throw Refused{"\"version\" is not a whole number"};
  return version->get<std::uint64_t>();
}

std::size_t PointNumber(const Json& value) {
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0) {
    throw Refused{"a control point is named by its number, from 1"};
  }
  return value.get<std::size_t>();
}

double TabletNumber(const Json& object, const char* key) {
  const Json& value = object.at(key);
  if (!value.is_number() || !std::isfinite(value.get<double>())) {
    throw Refused{std::string("the tablet's ") + key + " is not a finite number"};
  }
  return value.get<double>();
}

std::optional<Position> TabletOf(const Json& object, bool required) {
  const bool x = object.contains("x"), y = object.contains("y");
  if (!x && !y && !required) return std::nullopt;
  if (!x || !y) throw Refused{"a control point's tablet position is \"x\" and \"y\", in inches"};
  return Position{TabletNumber(object, "x"), TabletNumber(object, "y")};
}

std::string TextOf(const Json& object, const char* key) {
  const Json& value = object.at(key);
  if (!value.is_string()) throw Refused{std::string("\"") + key + "\" is a text, as typed"};
  return value.get<std::string>();
}

std::optional<TypedMapPoint> MapOf(const Json& object, bool required) {
  const bool en = object.contains("east") || object.contains("north");
  const bool degrees = object.contains("longitude") || object.contains("latitude");
  if (!en && !degrees && !required) return std::nullopt;
  if (en == degrees || (en && !(object.contains("east") && object.contains("north"))) ||
      (degrees && !(object.contains("longitude") && object.contains("latitude")))) {
    throw Refused{"a control point's map coordinates are \"east\" and \"north\", or \"longitude\" and \"latitude\""};
  }
  if (en) return TypedMapPoint{TextOf(object, "east"), TextOf(object, "north"), false};
  return TypedMapPoint{TextOf(object, "longitude"), TextOf(object, "latitude"), true};
}

void OnlyKeys(const Json& object, std::initializer_list<const char*> keys) {
  for (auto item = object.begin(); item != object.end(); ++item) {
    const std::string& key = item.key();
    if (std::find_if(keys.begin(), keys.end(), [&key](const char* known) { return key == known; }) == keys.end()) {
      throw Refused{"a control point has no \"" + Abridged(key) + "\""};
    }
  }
}

CalibrationChange ChangeOf(const std::string& key, const Json& value) {
  if (key == "add") {
    if (!value.is_object()) throw Refused{"\"add\" is a JSON object"};
    OnlyKeys(value, {"x", "y", "east", "north", "longitude", "latitude"});
    return AddControlPoint{*TabletOf(value, true), *MapOf(value, true)};
  }
  if (key == "set") {
    if (!value.is_object() || !value.contains("point")) throw Refused{"\"set\" is a JSON object that names its \"point\""};
    OnlyKeys(value, {"point", "x", "y", "east", "north", "longitude", "latitude", "enabled"});
    SetControlPoint set{PointNumber(value.at("point")), TabletOf(value, false), MapOf(value, false), std::nullopt};
    if (value.contains("enabled")) {
      if (!value.at("enabled").is_boolean()) throw Refused{"\"enabled\" is true or false"};
      set.enabled = value.at("enabled").get<bool>();
    }
    return set;
  }
  if (key == "remove") return RemoveControlPoint{PointNumber(value)};
  if (key == "fit") {
    const std::optional<FitKind> kind = value.is_string() ? FitKindNamed(value.get<std::string>()) : std::nullopt;
    if (!kind) throw Refused{"the fit is similarity, affine, projective or polynomial"};
    return SetFitKind{*kind};
  }
  if (key == "system") {
    if (!value.is_string()) throw Refused{"\"system\" is a text, as typed"};
    return SetMapSystem{value.get<std::string>()};
  }
  throw Refused{kOneChange};
}

}  // namespace

std::variant<CalibrationRequest, std::string> ReadCalibrationRequest(std::string_view body) {
  try {
    const Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded()) throw Refused{"the body is not JSON"};
    if (!json.is_object()) throw Refused{"the body is not a JSON object"};
    const std::uint64_t version = VersionOf(json);
    if (json.size() != 2) throw Refused{kOneChange};
    for (const auto& [key, value] : json.items()) {
      if (key != "version") return CalibrationRequest{version, ChangeOf(key, value)};
    }
    throw Refused{kOneChange};
  } catch (const Refused& refused) {
    return refused.line;
  }
}

}  // namespace carvelin
