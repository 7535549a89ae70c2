#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/gis_features.h"
#include "view/attribute_store.h"
#include "view/job_follower.h"
#include "view/job_geometry.h"
#include "view/job_placement.h"
#include "view/service_answers.h"
#include "view/told_features.h"

namespace carvelin {

// The job the view follows as an OGC API - Features service (Core, GeoJSON,
// and coordinate systems by reference), under kRoot: the landing page,
// /conformance, /collections with "lines" (line strings: lines, contours,
// pen paths) and "points" (well symbols, point markers, contours of one
// point), each collection's items and each feature by its number, with its
// attributes; a withdrawn feature is not served. A placed job
// (JobPlacement) is served in CRS84, and in the map's own system when
// asked (crs, bbox-crs); the items of a job that is not placed are
// refused with 409, as a client takes their coordinates for longitude and
// latitude. Every answer has an ETag, the same until the job, its
// attributes or its placement change: a request that names it in
// If-None-Match is answered 304 without a body.
class FeatureService : public FeatureObserver, public ServiceAnswers {
 public:
  // `title` names the job, whose features `geometry` holds; `placement`
  // and `attributes` are read while a request is answered.
  FeatureService(std::string title, const JobGeometry& geometry, JobPlacement& placement,
                 const CurrentAttributes& attributes);

  void StartOver() override;
  void Add(const JobFeature& feature) override;
  void Flush() override;

  ServiceAnswer Answer(const ServiceRequest& request) override;

  static constexpr std::string_view kRoot = kServiceRoot;
  static constexpr std::size_t kDefaultLimit = 1000;
  static constexpr std::size_t kMostLimit = 10000;

 private:
  struct Box {
    double min_x, min_y, max_x, max_y;
  };
  // Up to kBlock consecutive features of one collection, from the feature
  // at `first`, and the union of their boxes in CRS84 and in the map's own
  // system: a bbox that misses it or holds it tells each of them, one at
  // its edge is told by their points.
  struct Block {
    std::size_t first;
    std::size_t size;
    Box globe;
    Box map;
  };
  static constexpr std::size_t kBlock = 64;
  struct Query;

  // Whether a feature is served in "points", else in "lines".
  static bool IsPoint(const JobGeometry::Feature& feature) { return feature.points.size() == 1; }
  // The feature at `index`, the next of its collection's blocks.
  void Place(const JobGeometry::Feature& feature, std::size_t index);
  // The points of `feature` on the map and, unless `globe` is null, on the
  // globe, which only PROJ tells; false where one of them is off the globe.
  bool Placed(const JobGeometry::Feature& feature, std::vector<Position>& map, std::vector<Position>* globe) const;
  std::string Geometry(const JobGeometry::Feature& feature, bool on_map) const;
  Box ExactBox(const JobGeometry::Feature& feature, bool on_map) const;
  static Box BoxOf(const std::vector<Position>& points);
  static Box Merged(const std::optional<Box>& box, const Box& more);
  // Where the block after `block` of the collection begins, or the end.
  std::size_t End(bool point, std::size_t block) const;
  // The box of the collection's features that are not withdrawn, in CRS84.
  std::optional<Box> Extent(const JobGeometry::Snapshot& features, bool point,
                            const std::map<std::size_t, FeatureAttributes>& attributes) const;
  void PlaceAll();
  // The ETag of the answer to `request` as the job, its attributes and its
  // placement stand: another for every other request, or state.
  std::string Tag(const ServiceRequest& request) const;
  // Of the features the service has been told of, as `features` holds them.
  ServiceAnswer Route(const ServiceRequest& request, const JobGeometry::Snapshot& features);
  ServiceAnswer Landing(const ServiceRequest& request) const;
  ServiceAnswer Definition(const ServiceRequest& request) const;
  ServiceAnswer Conformance(const ServiceRequest& request) const;
  ServiceAnswer Collections(const ServiceRequest& request, const JobGeometry::Snapshot& features) const;
  ServiceAnswer Collection(const ServiceRequest& request, const JobGeometry::Snapshot& features, bool point) const;
  ServiceAnswer Items(const ServiceRequest& request, const JobGeometry::Snapshot& features, bool point) const;
  ServiceAnswer Feature(const ServiceRequest& request, const JobGeometry::Snapshot& features, bool point,
                        std::string_view number) const;
  std::string CollectionJson(const ServiceRequest& request, const JobGeometry::Snapshot& features, bool point,
                             const std::map<std::size_t, FeatureAttributes>& attributes) const;
  std::vector<std::string> Systems() const;
  // The 409 of a job that is not placed; nothing for one that is.
  std::optional<ServiceAnswer> Unplaced() const;
  std::string FeatureJson(const JobGeometry::Snapshot& features, std::size_t index,
                          const FeatureAttributes& attributes, bool on_map) const;

  std::string title_;
  JobPlacement& placement_;
  const CurrentAttributes& attributes_;

  mutable std::mutex mutex_;
  std::uint64_t generation_ = 1;
  // A feature's number is its index in the job's geometry and one; its
  // GeoJSON is made from there when a request asks for it.
  ToldFeatures features_;
  // Of "lines" and of "points" while the job is placed and none is off the
  // globe: 80 bytes of 64 features, never copied to a larger place.
  std::deque<Block> blocks_[2];
  // Where a feature that fell off the globe stands in the job: nothing
  // is served while it does.
  std::string misplaced_;
};

}  // namespace carvelin
