#pragma once

#include <cstddef>

#include "view/job_geometry.h"

namespace carvelin {

// The features of the job that an observer of the follower has been told
// of, read from the job's geometry, which the follower fills before it
// tells anyone. A request may come after the geometry starts over and
// before the observer is told so: until it is, its features are those of
// the start it knows, as they stood at its last Flush, which the follower
// tells before it starts over. Its owner keeps it under its own lock.
class ToldFeatures {
 public:
  explicit ToldFeatures(const JobGeometry& geometry);

  // From the follower's thread, as the observer is told.
  void StartOver();
  void Add() { ++size_; }
  void Flush();

  // How many the observer has been told of.
  std::size_t size() const { return size_; }
  // Their first size() features are those told.
  JobGeometry::Snapshot Now() const;

 private:
  const JobGeometry& geometry_;
  JobGeometry::Snapshot flushed_;
  std::size_t size_ = 0;
};

}  // namespace carvelin
