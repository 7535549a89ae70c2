#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace carvelin {

// A map coordinate as the operator types it: a number ("500000",
// "-12.5e3"); or the one line that says why it is none, naming it by
// `what` ("the easting").
std::variant<double, std::string> ReadMapNumber(std::string_view text, std::string_view what);

enum class AngleAxis { kLongitude, kLatitude };

// A longitude or latitude in degrees, as typed off a graticule tick:
// decimal degrees ("-97.504", "97.504W") or degrees, minutes and seconds
// ("97°30'15\"W", "97 30 15 W", "97d30m15.2s W"), west and south
// negative; or the one line that says why it will not do: not a number,
// minutes or seconds of 60 or more, a hemisphere of the other axis, or
// beyond 180 degrees of longitude or 90 of latitude.
std::variant<double, std::string> ReadAngle(std::string_view text, AngleAxis axis);

}  // namespace carvelin
