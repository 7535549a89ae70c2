#include "readers/job_source.h"

#include <algorithm>

namespace carvelin {

void JobSource::Pass(const FeatureSink& sink) {
  stream_ = JobStream();
  std::size_t read = 0;
  read_([&](std::string_view piece) {
    if (length_) piece = piece.substr(0, *length_ - std::min(read, *length_));
    read += piece.size();
    if (!piece.empty()) stream_.Feed(piece, sink);
  });
  stream_.Finish(sink);
  if (!length_) length_ = read;
}

}  // namespace carvelin
