#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "readers/attributes_file.h"
#include "readers/job.h"

namespace carvelin {

// The rows of an attributes file put to the features of its job as the job
// is read. A row goes to the feature of its number only when the feature
// is of its kind and begins at its point: a job replaced or started over
// under the same name applies nothing of the old job's rows.
class JobAttributes {
 public:
  explicit JobAttributes(std::vector<AttributeRow> rows = {})
      : rows_(std::make_shared<const std::vector<AttributeRow>>(std::move(rows))) {}
  // Rows shared with others that read them, as each reading of a job that
  // is read once for each layer does: a large file's rows are not copied.
  explicit JobAttributes(std::shared_ptr<const std::vector<AttributeRow>> rows) : rows_(std::move(rows)) {}

  // What was set for the job's next feature, in file order; a definition
  // block is no feature and gets nothing. Empty without a matching row.
  const FeatureAttributes& Next(const JobFeature& feature);
  // The same for a feature (not a definition block) of this key.
  const FeatureAttributes& Next(const FeatureKey& key);

  // How many of the features read so far got an elevation, a name, and
  // were withdrawn; the numbers of the rows that matched no feature (their
  // feature was of another kind or place, or the job has not come so far).
  std::size_t elevations() const { return elevations_; }
  std::size_t names() const { return names_; }
  std::size_t withdrawn() const { return withdrawn_; }
  std::vector<std::size_t> Unmatched() const;

  // "38 elevations, 12 names, 2 withdrawn", or "nothing" when no row
  // applied.
  std::string AppliedText() const;

 private:
  std::shared_ptr<const std::vector<AttributeRow>> rows_;
  std::size_t next_row_ = 0;
  std::size_t features_ = 0;
  std::vector<std::size_t> mismatched_;
  std::size_t elevations_ = 0;
  std::size_t names_ = 0;
  std::size_t withdrawn_ = 0;
};

}  // namespace carvelin
