#pragma once

#include <initializer_list>
#include <vector>

#include "view/job_follower.h"

namespace carvelin {

// Several observers of a job's features told as one, in turn.
class FeatureObservers : public FeatureObserver {
 public:
  FeatureObservers(std::initializer_list<FeatureObserver*> observers) : observers_(observers) {}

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
