#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/position.h"
#include "readers/attributes_file.h"
#include "readers/feature_count.h"
#include "readers/job.h"

namespace carvelin {

// What the job's attributes file gives a feature in a GIS: its elevation
// (the decimal number the file wrote) and its name (empty: none).
struct GisAttributes {
  std::optional<double> elevation;
  std::string name;

  auto operator<=>(const GisAttributes&) const = default;
};

// One feature as a GIS holds it: a line string of two points or more, or a
// single point.
struct GisFeature {
  FeatureKind kind;
  std::vector<Position> points;
  // Well symbols and point markers only: the kind's name ("Oil Producer")
  // and the size in inches (.1).
  std::string symbol;
  double size = 0;
  GisAttributes attributes = {};
};

// The field kind of a well symbol or point marker of kind code `kind_code`
// ("Oil Producer"); empty for a code the catalogue has not.
std::string SymbolKindName(std::string_view kind_code);
// The field size of size code `size_code`, in inches (0.1); 0 for a code
// the catalogue has not.
double SymbolSizeInches(std::string_view size_code);

// A job's feature as a GIS holds it, in inches: line records, contours and
// pen paths as line strings (a contour of one point as a point), well
// symbols and point markers as points. Nothing for a definition block,
// which draws symbols and is no feature of its own.
std::optional<GisFeature> GisFeatureOf(const JobFeature& feature);

// The points of `feature` as the job keeps them, its floats, which
// GisPosition turns into the GIS's inches; none for a definition block.
std::vector<MapPoint> KeptPoints(const JobFeature& feature);
// A point the job keeps for a feature of kind `kind`, in a GIS's inches:
// the same number GisFeatureOf gives.
Position GisPosition(FeatureKind kind, MapPoint kept);

// What `set` gives a feature in a GIS; nothing of its withdrawal, which
// leaves the feature out.
GisAttributes GisAttributesOf(const FeatureAttributes& set);

// A feature as messages name it, by its number counted from 1:
// "feature 3 (a contour)".
std::string FeatureName(const GisFeature& feature, std::size_t number);

}  // namespace carvelin
