#include "view/job_placement.h"

#include <proj.h>

#include <cmath>
#include <vector>

#include "fit/points_file.h"
#include "platform/error.h"

namespace carvelin {

// The map's system and its way to longitude and latitude, in a PROJ
// context of their own: silent, off the network, and looking only in
// PROJ's installed data.
class JobPlacement::Proj {
 public:
  Proj() : context_(proj_context_create()) {
    proj_log_func(context_, nullptr, [](void*, int, const char*) {});
    proj_context_set_enable_network(context_, 0);
    const char* const paths[] = {CARVELIN_PROJ_DATA};
    proj_context_set_search_paths(context_, 1, paths);
  }
  ~Proj() {
    for (PJ* object : {to_globe_, system_}) proj_destroy(object);
    proj_context_destroy(context_);
  }
  Proj(const Proj&) = delete;
  Proj& operator=(const Proj&) = delete;

  // Makes the system of `text`; why it will not do, or empty.
  std::string Make(const std::string& text) {
    // A PROJ string may name a file to read its definitions from.
    if (text.starts_with('+') || text.starts_with("proj=")) {
      return "its coordinate system is a PROJ string; it takes WKT, PROJJSON or an authority's code";
    }
    system_ = proj_create(context_, text.c_str());
    if (system_ == nullptr || !proj_is_crs(system_)) return "PROJ does not know its coordinate system";
    PJ* globe = proj_create(context_, "OGC:CRS84");
    PJ* operation = proj_create_crs_to_crs_from_pj(context_, system_, globe, nullptr, nullptr);
    proj_destroy(globe);
    if (operation == nullptr) return "PROJ has no way from its coordinate system to longitude and latitude";
    // East before north going in, as the map's coordinates are; longitude
    // before latitude coming out, as CRS84 has them.
    to_globe_ = proj_normalize_for_visualization(context_, operation);
    proj_destroy(operation);
    if (to_globe_ == nullptr) return "PROJ has no way from its coordinate system to longitude and latitude";
    return "";
  }

  Position OnGlobe(Position map) const {
    const PJ_COORD placed = proj_trans(to_globe_, PJ_FWD, proj_coord(map.x, map.y, 0, 0));
    return {placed.xy.x, placed.xy.y};
  }

  std::string Uri() const {
    const char* authority = proj_get_id_auth_name(system_, 0);
    const char* code = proj_get_id_code(system_, 0);
    if (authority == nullptr || code == nullptr) return "";
    const std::string version = std::string(authority) == "OGC" ? "1.3" : "0";
    return "http://www.opengis.net/def/crs/" + std::string(authority) + "/" + version + "/" + code;
  }

  bool NorthFirst() const {
    PJ* system = proj_crs_get_coordinate_system(context_, system_);
    const char* direction = nullptr;
    const bool told = system != nullptr && proj_cs_get_axis_info(context_, system, 0, nullptr, nullptr, &direction,
                                                                 nullptr, nullptr, nullptr, nullptr);
    const bool north = told && direction != nullptr &&
                       (std::string_view(direction) == "north" || std::string_view(direction) == "south");
    proj_destroy(system);
    return north;
  }

 private:
  PJ_CONTEXT* context_;
  PJ* system_ = nullptr;
  PJ* to_globe_ = nullptr;
};

JobPlacement::JobPlacement(WatchedFile& file, std::string name) : file_(file), name_(std::move(name)) {
  Unplace(Missing());
}

JobPlacement::~JobPlacement() = default;

bool JobPlacement::Refresh() {
  std::unique_ptr<OpenedFile> opened;
  try {
    opened = file_.Open();
  } catch (const PlatformError& error) {
    Unplace(name_ + " cannot be read: " + (error.detail().empty() ? error.what() : error.detail()));
    read_.reset();
    read_absent_ = false;
    return true;
  }
  if (!opened) {
    if (read_absent_) return false;
    read_.reset();
    read_absent_ = true;
    Unplace(Missing());
    return true;
  }
  const FileStatus status = opened->Status();
  if (read_ && read_->identity == status.identity && read_->size == status.size &&
      read_->modified == status.modified) {
    return false;
  }
  read_ = status;
  read_absent_ = false;
  if (status.size > kLongestFile) {
    Unplace(name_ + " is over 1 MiB, more than any sheet's control points take");
    return true;
  }
  try {
    Place(opened->Read(0, static_cast<std::size_t>(status.size)));
  } catch (const PlatformError& error) {
    Unplace(name_ + " cannot be read: " + (error.detail().empty() ? error.what() : error.detail()));
  }
  return true;
}

void JobPlacement::Reset() {
  ++version_;
  refusal_.clear();
  fit_.reset();
  proj_.reset();
  system_uri_.clear();
  north_first_ = false;
}

void JobPlacement::Unplace(std::string reason) {
  Reset();
  refusal_ = "The job is not placed on the map: " + std::move(reason) + ".";
}

void JobPlacement::Place(const std::string& text) {
  PointsFile file;
  std::vector<ControlPoint> enabled;
  std::optional<Fit> fit;
  try {
    file = ParsePointsFile(text);
    for (const CalibrationPoint& point : file.points) {
      if (point.enabled) enabled.push_back(point.point);
    }
    fit = Fit::Of(file.fit.value_or(FitKind::kAffine), enabled);
  } catch (const FitError& error) {
    return Unplace(name_ + ": " + error.what());
  }
  if (file.system.empty()) return Unplace(name_ + " names no coordinate system (its first line #CRS: )");
  auto proj = std::make_unique<Proj>();
  if (const std::string refusal = proj->Make(file.system); !refusal.empty()) {
    return Unplace(name_ + ": " + refusal);
  }
  Reset();
  fit_ = std::move(fit);
  system_uri_ = proj->Uri();
  north_first_ = proj->NorthFirst();
  proj_ = std::move(proj);
}

Position JobPlacement::OnGlobe(Position map) const { return proj_->OnGlobe(map); }

}  // namespace carvelin
