#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "readers/job.h"

namespace carvelin {

// The kinds of feature a job holds, as the companion programs tell them.
enum class FeatureKind { kLine, kContour, kWellSymbol, kPointMarker, kPenPath };
inline constexpr std::size_t kFeatureKinds = 5;

// "line", "contour", "well symbol", "point marker", "pen path".
std::string_view KindName(FeatureKind kind);

// The kind of a job's feature; nothing for a definition block, which
// draws symbols and is no feature of its own.
std::optional<FeatureKind> KindOf(const JobFeature& feature);

// How many features of each kind there are, and their vertices.
struct FeatureCount {
  std::array<std::size_t, kFeatureKinds> of_kind{};
  std::size_t vertices = 0;

  // Features of every kind together.
  std::size_t features() const;
  void Add(FeatureKind kind, std::size_t feature_vertices);
  // A job's feature, unless it is a definition block.
  void Add(const JobFeature& feature);
};

// "2 lines, 3 contours, 1 point marker; 13 vertices", or "no features".
std::string CountText(const FeatureCount& count);

}  // namespace carvelin
