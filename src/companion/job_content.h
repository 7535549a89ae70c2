#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "geometry/map_point.h"
#include "readers/job.h"

namespace carvelin {

// The kinds of feature a job holds, as the companion programs tell them.
enum class FeatureKind { kLine, kContour, kWellSymbol, kPointMarker, kPenPath };
inline constexpr std::size_t kFeatureKinds = 5;

// "line", "contour", "well symbol", "point marker", "pen path".
std::string_view KindName(FeatureKind kind);

// How many features of each kind there are, and their vertices.
struct FeatureCount {
  std::array<std::size_t, kFeatureKinds> of_kind{};
  std::size_t vertices = 0;

  void Add(FeatureKind kind, std::size_t feature_vertices);
};

// "2 lines, 3 contours, 1 point marker; 13 vertices", or "no features".
std::string CountText(const FeatureCount& count);

// The features of a job's file, by kind: line records, contours, well
// symbols, point markers, or a plotter file's pen paths.
FeatureCount CountFeatures(const Job& job);

// Where a job's features lie, in inches: the least and the greatest x
// and y of their vertices; nothing for a job without any.
struct InchExtent {
  MapPoint min;
  MapPoint max;
};
std::optional<InchExtent> FeatureExtent(const Job& job);

// What carvelin-convert --info tells of a job's file, line by line: its
// language, its features by kind, their extent in inches and whether the
// job was ended.
std::string ContentReport(const Job& job, bool ended);

}  // namespace carvelin
