#pragma once

#include <string>
#include <vector>

#include "gis/gis_features.h"

namespace carvelin {

// Why `inches` is no tolerance of the cleanings, which must be finite and
// above zero; empty when it is one.
std::string RefuseTolerance(double inches);

// Thins contours (and a plotter file's pen paths, which hold them) with
// GEOS's topology-preserving simplification: no vertex moves farther than
// `tolerance` inches from the line, and no line comes to cross another.
// Says how many features and vertices went in and came out. Throws GisError
// for a tolerance that is none.
std::string Simplify(std::vector<GisFeature>& features, double tolerance);

// Snaps the ends of line segments (and of a plotter file's pen paths) that
// lie nearer than `tolerance` inches together, then joins every chain of
// them into one line string with GEOS's line merger; a segment that
// shrinks to a point is dropped. Says how many features and vertices went
// in and came out. Throws GisError for a tolerance that is none.
std::string Merge(std::vector<GisFeature>& features, double tolerance);

}  // namespace carvelin
