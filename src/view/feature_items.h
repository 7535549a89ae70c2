#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/picture.h"
#include "readers/feature_count.h"
#include "readers/job.h"

namespace carvelin {

// The page tells the kinds of feature apart (FeatureKind), each with its
// colour.
using FeatureCounts = std::array<std::size_t, kFeatureKinds>;

// Turns a job's features, in file order, into the items the page draws
// them from: one item a feature, its shapes in map inches as carvelin-plot
// draws them. Every well symbol and point marker of one drawing (kind and
// size) draws through one stamp, an item of its own that comes before the
// first feature that uses it: the page is sent each drawing once, and then
// only where it is placed. An item is kept in a few bytes (the numbers as
// floats, not as text), and becomes the JSON object the page is sent only
// when it is sent (AppendItemJson):
//
//   {"kind":"line","shapes":[{"points":[x1,y1,x2,y2]}]}
//   {"stamp":1,"shapes":[{"points":[...],"closed":true,"filled":true},
//                        {"arc":[cx,cy,radius,start,end]}]}
//   {"kind":"well symbol","stamp":1,"at":[x,y]}
class FeatureItems {
 public:
  using ItemSink = std::function<void(std::string item)>;

  FeatureItems();
  // The drawer keeps the object's place.
  FeatureItems(const FeatureItems&) = delete;
  FeatureItems& operator=(const FeatureItems&) = delete;

  // Hands `sink` the items of `feature`; a definition block gives none
  // until a symbol draws through it.
  void Add(const JobFeature& feature, const ItemSink& sink);
  // The item of a plotter's pen path that is still down: not counted, as
  // it is handed on whole when the pen lifts.
  std::string StillDrawn(const PenPath& path);
  const FeatureCounts& counts() const { return counts_; }
  // What the features so far cover, in map inches, as the page counts it
  // (an arc with its whole circle); nothing before the first.
  const std::optional<Extent>& extent() const { return extent_; }

 private:
  // The item of a feature drawn where it is, with its extent counted.
  std::string Drawn(FeatureKind kind, const JobFeature& feature);
  // The item of a symbol or marker placed at `at`, through the stamp of
  // `drawing`, a feature of the stamp's drawing placed at the origin; the
  // stamp goes to `sink` first when it is new.
  std::string Stamped(FeatureKind kind, const std::string& key, const JobFeature& drawing, MapPoint at,
                      const ItemSink& sink);
  // The shapes of a feature.
  const std::vector<Shape>& ShapesOf(const JobFeature& feature);

  struct Stamp {
    int number;
    std::optional<Extent> extent;  // about the origin
  };

  std::vector<Shape> shapes_;
  FeatureSink drawer_;
  FeatureCounts counts_{};
  std::map<std::string, Stamp> stamps_;
  int last_stamp_ = 0;
  std::optional<Extent> extent_;
};

// Appends `item`, one that FeatureItems made, as the JSON object the page
// is sent.
void AppendItemJson(std::string& json, std::string_view item);

}  // namespace carvelin
