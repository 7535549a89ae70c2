#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fit/fit.h"
#include "geometry/position.h"
#include "platform/watched_file.h"

namespace carvelin {

// Where a job lies on the globe, from its points file (fit/points_file.h)
// as it stands: the fit of its enabled control points onto the map, and
// the map's coordinate system (the file's #CRS) to longitude and latitude
// through PROJ, with nothing read from the network or from a file beside
// PROJ's own database. The file is read again whenever it is another or
// has changed.
class JobPlacement {
 public:
  // `file` is the points file, known as `name` in messages.
  JobPlacement(WatchedFile& file, std::string name);
  ~JobPlacement();
  JobPlacement(const JobPlacement&) = delete;
  JobPlacement& operator=(const JobPlacement&) = delete;

  // Looks at the file; true when the placement is another than before.
  bool Refresh();
  // Another number after every change of the placement.
  std::uint64_t version() const { return version_; }

  // Whether the job is placed; else why not, one line naming the file.
  bool placed() const { return refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }

  // The map's coordinates (east, north) of a point in tablet inches.
  Position OnMap(Position tablet) const { return fit_->Apply(tablet); }
  // Longitude and latitude of a point of the map; not finite where the
  // system has none.
  Position OnGlobe(Position map) const;

  // The map's own system as OGC API names it
  // ("http://www.opengis.net/def/crs/EPSG/0/32614"); empty when it has no
  // authority's code.
  const std::string& system_uri() const { return system_uri_; }
  // Whether the system gives north before east.
  bool north_first() const { return north_first_; }

  // A points file is read whole, and no larger.
  static constexpr std::uint64_t kLongestFile = 1 << 20;

  static constexpr const char* kCrs84 = "http://www.opengis.net/def/crs/OGC/1.3/CRS84";

 private:
  class Proj;
  void Reset();
  void Unplace(std::string reason);
  std::string Missing() const { return "there is no " + name_ + " beside the job to place it on the map: calibrate it first"; }
  void Place(const std::string& text);

  WatchedFile& file_;
  std::string name_;
  std::optional<FileStatus> read_;  // of the file read last
  bool read_absent_ = false;
  std::uint64_t version_ = 0;
  std::string refusal_;
  std::optional<Fit> fit_;
  std::unique_ptr<Proj> proj_;
  std::string system_uri_;
  bool north_first_ = false;
};

}  // namespace carvelin
