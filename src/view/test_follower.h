#pragma once

// Test support: a job's features told to an observer as the follower tells
// them, each put into the job's geometry first.

#include "view/job_follower.h"
#include "view/job_geometry.h"

namespace carvelin {

inline void Tell(JobGeometry& geometry, FeatureObserver& observer, const JobFeature& feature) {
  geometry.Add(feature);
  observer.Add(feature);
}

inline void TellStartOver(JobGeometry& geometry, FeatureObserver& observer) {
  geometry.StartOver();
  observer.StartOver();
}

}  // namespace carvelin
