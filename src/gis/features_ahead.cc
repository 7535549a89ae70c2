#include "gis/features_ahead.h"

#include <utility>

namespace carvelin {

FeaturesAhead::FeaturesAhead(std::function<void(const Emit& emit)> produce)
    : thread_([this, produce = std::move(produce)] { Produce(produce); }) {}

FeaturesAhead::~FeaturesAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }
  thread_.join();
}

void FeaturesAhead::Produce(const std::function<void(const Emit& emit)>& produce) {
  std::exception_ptr failure;
  std::vector<GisFeature> batch;
  try {
    produce([&](GisFeature&& feature) {
      batch.push_back(std::move(feature));
      if (batch.size() == kBatch) Push(std::exchange(batch, {}));
    });
  } catch (const Stopped&) {
  } catch (...) {
    failure = std::current_exception();
  }
  // The features made before a failure are handed over before it.
  try {
    if (!batch.empty()) Push(std::move(batch));
  } catch (const Stopped&) {
  }
  const std::lock_guard lock(mutex_);
  failure_ = failure;
  done_ = true;
  ready_.notify_one();
}

void FeaturesAhead::Push(std::vector<GisFeature>&& batch) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [&] { return batches_.size() < kMostBatches || stopped_; });
  if (stopped_) throw Stopped{};
  batches_.push_back(std::move(batch));
  ready_.notify_one();
}

void FeaturesAhead::ForEach(const std::function<void(GisFeature& feature)>& take) {
  for (;;) {
    std::vector<GisFeature> batch;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return !batches_.empty() || done_; });
      if (batches_.empty()) break;
      batch = std::move(batches_.front());
      batches_.pop_front();
      room_.notify_one();
    }
    for (GisFeature& feature : batch) take(feature);
  }
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace carvelin
