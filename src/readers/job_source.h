#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "readers/feature_count.h"
#include "readers/job.h"
#include "readers/job_stream.h"

namespace carvelin {

// A job's file, read from its beginning as often as a writer needs it: a
// picture finds its extent in one pass and draws in a second, a format
// that takes one layer at a time reads once for each. Each pass holds no
// more than the feature it is at.
class JobSource {
 public:
  using Pieces = std::function<void(std::string_view piece)>;
  // Hands the file's bytes from its beginning to `piece`, a piece at a time.
  using Reading = std::function<void(const Pieces& piece)>;

  explicit JobSource(Reading read) : read_(std::move(read)) {}

  // Reads the file once more, handing every feature to `sink` in file
  // order. A file that grows meanwhile is read as far as the first pass
  // read it, so that every pass sees the same features. Throws ReadError,
  // and whatever the reading throws.
  void Pass(const FeatureSink& sink);

  // As the last pass found them.
  std::optional<Language> language() const { return stream_.language(); }
  std::string EndWarning() const { return stream_.EndWarning(); }
  const FeatureCount& count() const { return stream_.count(); }

 private:
  Reading read_;
  std::optional<std::size_t> length_;
  JobStream stream_;
};

}  // namespace carvelin
