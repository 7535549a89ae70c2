#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/feature_count.h"
#include "readers/job.h"

namespace carvelin {

// What the operator said of one feature beyond its drawing. A job's file
// has no place for these: they live in the job's attributes file beside it.
struct FeatureAttributes {
  std::optional<float> elevation{};  // finite
  std::string name{};              // UTF-8, no control character, 255 bytes at most
  bool withdrawn = false;          // digitized by mistake: in no GIS output

  bool empty() const { return !elevation && name.empty() && !withdrawn; }
  bool operator==(const FeatureAttributes&) const = default;
};

// Where a feature stands in its job, as a row of the attributes file names
// it: its kind and its first point in tablet inches, to the thousandth.
// The number alone could hand a row to another feature once the job is
// replaced.
struct FeatureKey {
  FeatureKind kind;
  long x_thousandths;
  long y_thousandths;

  bool operator==(const FeatureKey&) const = default;
};

// A job's feature's key; nothing for a definition block.
std::optional<FeatureKey> KeyOf(const JobFeature& feature);
// The key of a feature of `kind` whose first point the job keeps as
// `first` (a pen path's in plotter units, as the file has it).
FeatureKey KeyOf(FeatureKind kind, MapPoint first);

// One row: the feature's number in the job (from 1, in file order, as the
// features are counted everywhere), its key and what was set.
struct AttributeRow {
  std::size_t feature;
  FeatureKey key;
  FeatureAttributes attributes;

  bool operator==(const AttributeRow&) const = default;
};

// The name of the attributes file of the job file `job`.
std::string AttributesFileName(const std::string& job);

// The rows of an attributes file, in feature order. Throws ReadError with
// the line (from 1) and the reason when the file is not one: a header
// other than the one written, a field that is not as written, a feature
// number out of order or given twice. A row with nothing set is left out.
std::vector<AttributeRow> ParseAttributes(std::string_view text);

// The file's text (RFC 4180, CRLF line ends): the header and a row for
// each feature with something set, in feature order.
std::string AttributesText(const std::vector<AttributeRow>& rows);

// Why `name` cannot be a feature's name, or nothing when it can.
std::optional<std::string> NameFault(std::string_view name);

}  // namespace carvelin
