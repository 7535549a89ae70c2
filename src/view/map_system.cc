#include "view/map_system.h"

#include <proj.h>

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "fit/system_text.h"
#include "text/blanks.h"
#include "text/command_line.h"

namespace carvelin {
namespace {

// PROJ's own installed data, the one folder that PROJ is let look in.
constexpr const char* kProjData = CARVELIN_PROJ_DATA;

PJ_CONTEXT* QuietContext() {
  PJ_CONTEXT* context = proj_context_create();
  proj_log_func(context, nullptr, [](void*, int, const char*) {});
  proj_context_set_enable_network(context, 0);
  proj_context_set_search_paths(context, 1, &kProjData);
  return context;
}

// An authority code is looked up in PROJ's database alone; a PROJ string
// is taken as a system, as GDAL takes it.
PJ* Create(PJ_CONTEXT* context, SystemTextForm form, const std::string& text) {
  switch (form) {
    case SystemTextForm::kAuthorityCode: {
      const std::size_t colon = text.find(':');
      std::string authority = text.substr(0, colon);
      for (char& c : authority) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return proj_create_from_database(context, authority.c_str(), text.substr(colon + 1).c_str(), PJ_CATEGORY_CRS,
                                       0, nullptr);
    }
    case SystemTextForm::kProjString:
      return proj_create(context, text.find("type=crs") == std::string::npos ? (text + " +type=crs").c_str()
                                                                              : text.c_str());
    case SystemTextForm::kWkt:
    case SystemTextForm::kProjJson: return proj_create(context, text.c_str());
  }
  return nullptr;
}

}  // namespace

struct MapSystem::Proj {
  PJ_CONTEXT* context = QuietContext();
  PJ* system = nullptr;
  // Longitude and latitude on the system's datum to the system, east first.
  PJ* from_lon_lat = nullptr;

  Proj() = default;
  Proj(const Proj&) = delete;
  Proj& operator=(const Proj&) = delete;
  ~Proj() {
    proj_destroy(from_lon_lat);
    proj_destroy(system);
    proj_context_destroy(context);
  }
};

MapSystem::~MapSystem() = default;
MapSystem::MapSystem(MapSystem&&) noexcept = default;
MapSystem& MapSystem::operator=(MapSystem&&) noexcept = default;

MapSystem MapSystem::Of(const std::string& typed) {
  const std::string text(Trimmed(typed));
  const SystemTextReading reading = ReadSystemText(text);
  if (!reading.refusal.empty()) throw std::runtime_error(Abridged(text) + ": " + reading.refusal);
  MapSystem map;
  map.proj_ = std::make_unique<Proj>();
  Proj& proj = *map.proj_;
  proj.system = Create(proj.context, *reading.form, text);
  if (proj.system == nullptr || !proj_is_crs(proj.system)) {
    throw std::runtime_error("unknown coordinate reference system " + Abridged(text));
  }
  if (proj_get_type(proj.system) == PJ_TYPE_COMPOUND_CRS) {
    PJ* horizontal = proj_crs_get_sub_crs(proj.context, proj.system, 0);
    const std::string name = horizontal ? proj_get_name(horizontal) : "";
    proj_destroy(horizontal);
    throw std::runtime_error(Abridged(text) + " " + CompoundSystemRefusal(name));
  }
  const char* const one_line[] = {"MULTILINE=NO", nullptr};
  const char* wkt = proj_as_wkt(proj.context, proj.system, PJ_WKT2_2019, one_line);
  map.wkt_ = wkt ? wkt : "";
  const char* name = proj_get_name(proj.system);
  map.name_ = name ? name : "";
  const char* authority = proj_get_id_auth_name(proj.system, 0);
  const char* code = proj_get_id_code(proj.system, 0);
  if (authority && code) map.name_ = std::string(authority) + ":" + code + " (" + map.name_ + ")";
  map.projected_ = proj_get_type(proj.system) == PJ_TYPE_PROJECTED_CRS;
  PJ* axes = proj_crs_get_coordinate_system(proj.context, proj.system);
  const char* unit = nullptr;
  double factor = 1;
  if (axes) proj_cs_get_axis_info(proj.context, axes, 0, nullptr, nullptr, nullptr, &factor, &unit, nullptr, nullptr);
  map.unit_ = unit ? unit : "";
  map.metres_per_unit_ = map.projected_ ? factor : 1;
  proj_destroy(axes);
  PJ* geodetic = proj_crs_get_geodetic_crs(proj.context, proj.system);
  PJ* way = geodetic ? proj_create_crs_to_crs_from_pj(proj.context, geodetic, proj.system, nullptr, nullptr) : nullptr;
  if (way) proj.from_lon_lat = proj_normalize_for_visualization(proj.context, way);
  proj_destroy(way);
  proj_destroy(geodetic);
  return map;
}

std::optional<Position> MapSystem::FromLonLat(double longitude, double latitude) const {
  if (!proj_ || !proj_->from_lon_lat) return std::nullopt;
  const PJ_COORD out = proj_trans(proj_->from_lon_lat, PJ_FWD, proj_coord(longitude, latitude, 0, 0));
  if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL) return std::nullopt;
  return Position{out.xy.x, out.xy.y};
}

std::optional<Position> MapSystem::ToLonLat(Position map) const {
  if (!proj_ || !proj_->from_lon_lat) return std::nullopt;
  const PJ_COORD out = proj_trans(proj_->from_lon_lat, PJ_INV, proj_coord(map.x, map.y, 0, 0));
  if (!std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi)) return std::nullopt;
  return Position{out.lp.lam, out.lp.phi};
}

}  // namespace carvelin
