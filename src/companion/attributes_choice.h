#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"
#include "readers/attributes_file.h"
#include "readers/job_attributes.h"

namespace carvelin {

// Which attributes file a command line gives its job: the one beside the
// job (J.attributes.csv), the one --attributes FILE names, or none
// (--no-attributes).
struct AttributesChoice {
  std::string file;      // --attributes; empty: the one beside the job
  bool ignored = false;  // --no-attributes
};

// Takes the option `name`, "attributes" or "no-attributes", with its
// value into `choice`; says why it contradicts the other, or nothing.
std::string TakeAttributesOption(std::string_view name, const std::string& value, AttributesChoice& choice);

// The attributes file of the job file `input`; empty with --no-attributes.
std::string AttributesFileOf(const AttributesChoice& choice, const std::string& input);

// The rows of the job's attributes file, which the file beside the job
// need not be there to give (none); one named by --attributes must be.
// Throws FileError for a file that cannot be read, and for one that is no
// attributes file: "NAME: line 3: reason".
std::optional<std::vector<AttributeRow>> ReadAttributeRows(const AttributesChoice& choice, const std::string& input,
                                                           WholeFiles& files);

// What became of the rows of `file` once the job was written, for lines
// of their own before the one that tells what was written: "attributes
// from X: 38 elevations, 12 names, 2 withdrawn", then, when rows matched
// no feature, a warning that names the first few.
std::vector<std::string> AttributesRemarks(const std::string& file, const JobAttributes& applied);

// For a conversion into one of the digitizer's languages, which hold no
// attributes: a note that those of the job's attributes file, when one is
// there, are not in `output`.
std::optional<std::string> AttributesLeftOut(const AttributesChoice& choice, const std::string& input,
                                             const std::string& output, WholeFiles& files);

}  // namespace carvelin
