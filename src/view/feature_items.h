#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "companion/picture.h"
#include "readers/job.h"
#include "readers/job_stream.h"

namespace carvelin {

// The kinds of feature the page tells apart, each with its colour.
enum class FeatureKind { kLine, kContour, kWellSymbol, kPointMarker, kPenPath };
inline constexpr std::size_t kFeatureKinds = 5;
// "line", "contour", "well symbol", "point marker", "pen path".
std::string_view FeatureKindName(FeatureKind kind);

using FeatureCounts = std::array<std::size_t, kFeatureKinds>;

// Turns a job's features, in file order, into the items the page draws
// them from: one JSON object a feature, its shapes in map inches as
// carvelin-plot draws them. Every well symbol and point marker of one
// drawing (kind and size) draws through one stamp, an item of its own that
// comes before the first feature that uses it: the page is sent each
// drawing once, and then only where it is placed.
//
//   {"kind":"line","shapes":[{"points":[x1,y1,x2,y2]}]}
//   {"stamp":1,"shapes":[{"points":[...],"closed":true,"filled":true},
//                        {"arc":[cx,cy,radius,start,end]}]}
//   {"kind":"well symbol","stamp":1,"at":[x,y]}
class FeatureItems {
 public:
  using ItemSink = std::function<void(std::string item)>;

  // Hands `sink` the items of `feature`; a definition block gives none
  // until a symbol draws through it.
  void Add(const JobFeature& feature, const ItemSink& sink);
  const FeatureCounts& counts() const { return counts_; }

 private:
  // The stamp of a drawing, made and handed to `sink` when it is new.
  int StampOf(const std::string& key, const std::function<Picture()>& draw, const ItemSink& sink);

  FeatureCounts counts_{};
  std::map<std::string, SymbolDefinition> definitions_;
  std::map<std::string, int> stamps_;
  int last_stamp_ = 0;
};

}  // namespace carvelin
