#include "view/told_features.h"

namespace carvelin {

ToldFeatures::ToldFeatures(const JobGeometry& geometry) : geometry_(geometry), flushed_(geometry.Now()) {}

void ToldFeatures::StartOver() {
  flushed_ = geometry_.Now();
  size_ = 0;
}

void ToldFeatures::Flush() { flushed_ = geometry_.Now(); }

JobGeometry::Snapshot ToldFeatures::Now() const {
  JobGeometry::Snapshot now = geometry_.Now();
  return now.start() == flushed_.start() ? now : flushed_;
}

}  // namespace carvelin
