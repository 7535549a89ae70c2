#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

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

// Hands `take` the kind of a job's feature and its vertices as the file
// has them: a line's two ends, a symbol's one point, a pen path's in
// plotter units. A definition block is no feature and hands on nothing.
template <typename Take>
void WithKindAndVertices(const JobFeature& feature, Take&& take) {
  std::visit(
      [&take](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<Record, LineRecord>) {
          const MapPoint ends[] = {record.first, record.second};
          take(FeatureKind::kLine, std::span<const MapPoint>(ends));
        } else if constexpr (std::is_same_v<Record, WellSymbolRecord>) {
          take(FeatureKind::kWellSymbol, std::span<const MapPoint>(&record.at, 1));
        } else if constexpr (std::is_same_v<Record, PointMarkerRecord>) {
          take(FeatureKind::kPointMarker, std::span<const MapPoint>(&record.at, 1));
        } else if constexpr (std::is_same_v<Record, PolyRecord>) {
          take(FeatureKind::kContour, std::span<const MapPoint>(record.points));
        } else if constexpr (std::is_same_v<Record, PenPath>) {
          take(FeatureKind::kPenPath, std::span<const MapPoint>(record));
        }
      },
      feature);
}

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
