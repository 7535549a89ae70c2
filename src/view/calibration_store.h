#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "platform/kept_file.h"
#include "view/attribute_store.h"
#include "view/calibration_requests.h"
#include "view/live_drawing.h"
#include "view/map_system.h"

namespace carvelin {

// The writes a page or a script makes to the calibration, each based on
// the version it saw, and the one look-up the page's pointer needs.
class CalibrationWrites {
 public:
  virtual ~CalibrationWrites() = default;
  virtual WriteAnswer Change(const CalibrationRequest& request) = 0;
  // The longitude and latitude of map coordinates, as {"longitude":X,
  // "latitude":Y}, or a line saying there are none.
  virtual WriteAnswer LonLat(Position map) = 0;
};

// The job's calibration: its control points (tablet inches and the map's
// coordinates, each used in the fit or not), the kind of fit and the map's
// coordinate system, kept in the job's points file (J.points, in the
// format of QGIS's georeferencer), which every change replaces whole
// before it is answered. Every change goes to the pages (LiveDrawing) as
// one JSON object, with the table that the fits (fit/fit.h) make of the
// points:
//
//   {"version":4,"readOnly":false,"notice":null,
//    "system":{"text":"EPSG:32614","name":"EPSG:32614 (WGS 84 / UTM zone 14N)",
//              "projected":true,"unit":"metre","metresPerUnit":1},
//    "fit":"affine","refusal":"",
//    "points":[{"x":1,"y":1,"east":500000,"north":4100000,"enabled":true,
//               "dE":0.2,"dN":-0.1,"residual":0.22,"leftOut":0.9}],
//    "rms":0.3,"kinds":[{"fit":"similarity","rms":0.4,"refusal":""},...],
//    "transform":{"tablet":[cx,cy,s],"map":[cx,cy,s],"coefficients":[...]}}
//
// "system" is null until one is given, "rms", "transform" and each
// point's residuals null while the points fix no fit of the kind
// ("refusal" says why), "leftOut" null while the others fix none.
//
// The file names the job its points were picked on by what the job began
// with (its first feature's kind and place): a points file of another job
// under the job's name (replaced or started over) is not applied, nor one
// that cannot be taken (malformed, a system the allow-list refuses); each
// is shown as a notice, and moved aside, never replaced, before the first
// change is written.
class CalibrationStore : public CalibrationWrites, public FeatureObserver {
 public:
  using Say = std::function<void(const std::string& line)>;

  // `file` is the points file of the job `job_name`, known as `file_name`;
  // `say` prints a line for the operator.
  CalibrationStore(KeptFile& file, std::string file_name, std::string job_name, LiveDrawing& drawing, Say say);

  // Claims and reads the file, and publishes what it holds.
  void Open();

  WriteAnswer Change(const CalibrationRequest& request) override;
  WriteAnswer LonLat(Position map) override;

  void StartOver() override;
  void Add(const JobFeature& feature) override;
  void Flush() override;

 private:
  struct State {
    std::vector<CalibrationPoint> points;
    FitKind kind = FitKind::kAffine;
    std::string system_text;
    std::string job;  // the job's mark the file has
    // Shared by the states before and after a change; used under the
    // mutex alone, as PROJ's objects are of one thread at a time.
    std::shared_ptr<const MapSystem> system;
  };

  // Why no change can be made at `version`, or nothing.
  std::optional<WriteAnswer> Refusal(std::uint64_t version) const;
  // The state after `change`; throws std::runtime_error with the line that
  // says why it will not do.
  void Apply(const CalibrationChange& change, State& state) const;
  Position MapPointOf(const TypedMapPoint& typed, const State& state) const;
  WriteAnswer Save(State state);
  void Publish();
  std::string Json() const;
  void Notice(std::string line);

  KeptFile& file_;
  std::string file_name_;
  std::string job_name_;
  LiveDrawing& drawing_;
  Say say_;

  mutable std::mutex mutex_;
  State state_;
  // Why the file on the disk is to be moved aside before the next change;
  // empty: it is not.
  std::string stale_;
  // The mark of the job as it is read; nothing before its first feature.
  std::optional<std::string> job_mark_;
  bool unpublished_ = false;
  std::optional<std::string> read_only_;
  std::optional<std::string> notice_;
  std::uint64_t version_ = 0;
};

}  // namespace carvelin
