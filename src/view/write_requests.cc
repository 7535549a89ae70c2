#include "view/write_requests.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace carvelin {
namespace {

using Json = nlohmann::json;

// Why a body is refused, as the answer's line says.
struct Refused {
  std::string line;
};

Json Parsed(std::string_view body) {
  Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) throw Refused{"the body is not JSON"};
  if (!json.is_object()) throw Refused{"the body is not a JSON object"};
  return json;
}

std::uint64_t VersionOf(const Json& json) {
  const auto version = json.find("version");
  if (version == json.end() || !version->is_number_unsigned()) throw Refused{"\"version\" is not a whole number"};
  return version->get<std::uint64_t>();
}

std::optional<float> ElevationOf(const Json& value, std::size_t feature) {
  if (value.is_null()) return std::nullopt;
  const std::string fault = "feature " + std::to_string(feature) + ": the elevation is not a finite number";
  if (!value.is_number()) throw Refused{fault};
  const double elevation = value.get<double>();
  if (!std::isfinite(elevation) || std::fabs(elevation) > std::numeric_limits<float>::max()) throw Refused{fault};
  return static_cast<float>(elevation);
}

AttributeEdit EditOf(const Json& json) {
  if (!json.is_object()) throw Refused{"each of \"set\" is a JSON object"};
  const auto feature = json.find("feature");
  if (feature == json.end() || !feature->is_number_unsigned()) {
    throw Refused{"each of \"set\" names its \"feature\" by its number"};
  }
  AttributeEdit edit;
  edit.feature = feature->get<std::size_t>();
  const std::string of = "feature " + std::to_string(edit.feature) + ": ";
  for (const auto& [key, value] : json.items()) {
    if (key == "feature") continue;
    if (key == "elevation") {
      edit.elevation = ElevationOf(value, edit.feature);
    } else if (key == "name") {
      if (!value.is_null() && !value.is_string()) throw Refused{of + "the name is not a text"};
      edit.name = value.is_null() ? std::string() : value.get<std::string>();
    } else if (key == "withdrawn") {
      if (!value.is_boolean()) throw Refused{of + "\"withdrawn\" is not true or false"};
      edit.withdrawn = value.get<bool>();
    } else {
      throw Refused{of + "an attribute other than elevation, name and withdrawn"};
    }
  }
  return edit;
}

// A finite number of the body, named `name` in a fault.
double FiniteOf(const Json& value, const std::string& name) {
  if (!value.is_number() || !std::isfinite(value.get<double>())) throw Refused{name + " is not a finite number"};
  return value.get<double>();
}

Position PointOf(const Json& json, const char* name) {
  const auto point = json.find(name);
  const std::string fault = std::string("\"") + name + "\" is not a point [x,y] in inches";
  if (point == json.end() || !point->is_array() || point->size() != 2) throw Refused{fault};
  for (const Json& value : *point) {
    if (!value.is_number() || !std::isfinite(value.get<double>())) throw Refused{fault};
  }
  return {(*point)[0].get<double>(), (*point)[1].get<double>()};
}

std::optional<ProfileSteps> StepsOf(const Json& json) {
  const auto start = json.find("start");
  const auto interval = json.find("interval");
  if (start == json.end() && interval == json.end()) return std::nullopt;
  if (start == json.end() || interval == json.end()) throw Refused{"a profile gives \"start\" and \"interval\" together"};
  return ProfileSteps{FiniteOf(*start, "the start elevation"), FiniteOf(*interval, "the interval")};
}

}  // namespace

std::variant<SetRequest, std::string> ReadSetRequest(std::string_view body) {
  try {
    const Json json = Parsed(body);
    SetRequest request{VersionOf(json), {}};
    const auto set = json.find("set");
    if (set == json.end() || !set->is_array()) throw Refused{"\"set\" is not a list"};
    for (const Json& edit : *set) request.edits.push_back(EditOf(edit));
    return request;
  } catch (const Refused& refused) {
    return refused.line;
  }
}

std::variant<std::uint64_t, std::string> ReadVersionRequest(std::string_view body) {
  try {
    return VersionOf(Parsed(body));
  } catch (const Refused& refused) {
    return refused.line;
  }
}

std::variant<ProfileRequest, std::string> ReadProfileRequest(std::string_view body) {
  try {
    const Json json = Parsed(body);
    for (const auto& [key, value] : json.items()) {
      if (key != "version" && key != "from" && key != "to" && key != "start" && key != "interval") {
        throw Refused{"a profile has no \"" + key + "\""};
      }
    }
    ProfileRequest request{VersionOf(json), PointOf(json, "from"), PointOf(json, "to"), StepsOf(json)};
    if (request.from.x == request.to.x && request.from.y == request.to.y) {
      throw Refused{"the profile's two ends are one point"};
    }
    return request;
  } catch (const Refused& refused) {
    return refused.line;
  }
}

}  // namespace carvelin
