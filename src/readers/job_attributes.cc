#include "readers/job_attributes.h"

#include <optional>

namespace carvelin {
namespace {

const FeatureAttributes kNothingSet;

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

const FeatureAttributes& JobAttributes::Next(const JobFeature& feature) {
  const std::optional<FeatureKey> key = KeyOf(feature);
  return key ? Next(*key) : kNothingSet;
}

const FeatureAttributes& JobAttributes::Next(const FeatureKey& key) {
  ++features_;
  const std::vector<AttributeRow>& rows = *rows_;
  if (next_row_ == rows.size() || rows[next_row_].feature != features_) return kNothingSet;
  const AttributeRow& row = rows[next_row_++];
  if (row.key != key) {
    mismatched_.push_back(row.feature);
    return kNothingSet;
  }
  elevations_ += row.attributes.elevation ? 1 : 0;
  names_ += row.attributes.name.empty() ? 0 : 1;
  withdrawn_ += row.attributes.withdrawn ? 1 : 0;
  return row.attributes;
}

std::vector<std::size_t> JobAttributes::Unmatched() const {
  std::vector<std::size_t> unmatched = mismatched_;
  for (std::size_t row = next_row_; row < rows_->size(); ++row) unmatched.push_back((*rows_)[row].feature);
  return unmatched;
}

std::string JobAttributes::AppliedText() const {
  if (elevations_ + names_ + withdrawn_ == 0) return "nothing";
  std::string text;
  const auto add = [&](std::size_t count, std::string_view one, std::string_view many) {
    if (count > 0) text += (text.empty() ? "" : ", ") + Counted(count, one, many);
  };
  add(elevations_, "elevation", "elevations");
  add(names_, "name", "names");
  add(withdrawn_, "withdrawn", "withdrawn");
  return text;
}

}  // namespace carvelin
