#include "readers/job_source.h"

#include <algorithm>

namespace carvelin {

void JobSource::Pass(const FeatureSink& sink) {
  stream_ = JobStream();
  count_ = {};
  const FeatureSink counted = [&](const JobFeature& feature) {
    count_.Add(feature);
    sink(feature);
  };
  std::size_t read = 0;
  read_([&](std::string_view piece) {
    if (length_) piece = piece.substr(0, *length_ - std::min(read, *length_));
    read += piece.size();
    if (!piece.empty()) stream_.Feed(piece, counted);
  });
  stream_.Finish(counted);
  if (!length_) length_ = read;
}

}  // namespace carvelin
