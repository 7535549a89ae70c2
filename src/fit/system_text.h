#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace carvelin {

// The forms in which a map's coordinate system may be typed.
enum class SystemTextForm { kAuthorityCode, kProjString, kWkt, kProjJson };

// What a typed coordinate system is, or why it will not do.
struct SystemTextReading {
  std::optional<SystemTextForm> form;
  std::string refusal;  // empty when it will do
};

// The allow-list of the map's coordinate systems, which carvelin-convert's
// --crs and the view's calibration share, read from the text alone: an
// authority code (EPSG:32614, ESRI:102003), a PROJ string, WKT or
// PROJJSON, none of which may name a file, a grid or a web address, so
// that a system is made from the text and PROJ's database alone. `text`
// has no blanks at its ends.
SystemTextReading ReadSystemText(std::string_view text);

// Why `text` will not do as the map's coordinate system; empty when it
// will.
std::string RefuseCoordinateSystemText(std::string_view text);

// Why a compound system (a horizontal and a vertical one) will not do: the
// map has no heights; `horizontal` names the horizontal one to give.
std::string CompoundSystemRefusal(std::string_view horizontal);

}  // namespace carvelin
