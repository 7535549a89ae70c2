#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "view/attribute_store.h"

namespace carvelin {

// The JSON bodies of the page's writes (nlohmann::json reads them):
//
//   POST /attributes  {"version":7,"set":[{"feature":12,"elevation":120.5,
//                      "name":"MW-1","withdrawn":false}, ...]}
//   POST /undo, /redo {"version":7}
//   POST /profile     {"version":7,"from":[3.1,6.5],"to":[3.1,3.4],"start":130,
//                      "interval":-10}
//
// In "set", a part left out stays as it is; "elevation": null clears the
// elevation, "name": "" or null the name.
struct SetRequest {
  std::uint64_t version = 0;
  std::vector<AttributeEdit> edits;
};

// A profile, from one point to another in tablet inches, and the
// elevations it hands out: `start` to the first contour it crosses, and
// each next one `interval` more. Without them (neither "start" nor
// "interval" in the body) it only asks which contours it crosses.
struct ProfileRequest {
  std::uint64_t version = 0;
  Position from;
  Position to;
  std::optional<ProfileSteps> steps;
};

// The request, or the one line that says what is wrong with it.
std::variant<SetRequest, std::string> ReadSetRequest(std::string_view body);
std::variant<std::uint64_t, std::string> ReadVersionRequest(std::string_view body);
std::variant<ProfileRequest, std::string> ReadProfileRequest(std::string_view body);

}  // namespace carvelin
