#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "companion/gis_features.h"
#include "platform/interrupt.h"

namespace carvelin {

// Features made on a thread of their own and handed over a batch at a
// time, so that reading and parsing a job go on beside the writing of what
// was read before. Only a few batches wait at once. The making thread is
// the one that waits for the job's bytes (from a FIFO, a pipe), so the stop
// signals go to it: the thread that made the instance holds them back
// while it lives, and so do the threads it starts meanwhile (GDAL's).
class FeaturesAhead {
 public:
  using Emit = std::function<void(GisFeature&& feature)>;

  // Starts `produce` on its thread; it hands each feature, in order, to
  // the Emit it is given.
  explicit FeaturesAhead(std::function<void(const Emit& emit)> produce);
  // Stops `produce` at its next feature, if it is still making them, and
  // waits for its thread.
  ~FeaturesAhead();
  FeaturesAhead(const FeaturesAhead&) = delete;
  FeaturesAhead& operator=(const FeaturesAhead&) = delete;

  // Hands every feature, in order, to `take`, then throws what `produce`
  // threw, if anything, after the features made before it.
  void ForEach(const std::function<void(GisFeature& feature)>& take);

 private:
  static constexpr std::size_t kBatch = 128;
  static constexpr std::size_t kMostBatches = 4;

  // Thrown inside `produce` once the features are no longer wanted.
  struct Stopped {};

  void Produce(const std::function<void(const Emit& emit)>& produce);
  void Push(std::vector<GisFeature>&& batch);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<std::vector<GisFeature>> batches_;
  bool done_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
  // After the thread, which takes the signals.
  StopSignalsHeld held_;
};

}  // namespace carvelin
