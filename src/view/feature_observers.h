#pragma once

#include <utility>
#include <vector>

#include "view/job_follower.h"

namespace carvelin {

// Tells every one of several observers of a job's features, in the order
// given, what the one follower tells.
class FeatureObservers : public FeatureObserver {
 public:
  explicit FeatureObservers(std::vector<FeatureObserver*> observers) : observers_(std::move(observers)) {}

  void StartOver() override {
    for (FeatureObserver* observer : observers_) observer->StartOver();
  }
  void Add(const JobFeature& feature) override {
    for (FeatureObserver* observer : observers_) observer->Add(feature);
  }
  void Flush() override {
    for (FeatureObserver* observer : observers_) observer->Flush();
  }

 private:
  std::vector<FeatureObserver*> observers_;
};

}  // namespace carvelin
