#pragma once

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"
#include "readers/job.h"
#include "readers/job_source.h"
#include "text/line_writer.h"

namespace carvelin {

// A job that cannot be written in the language asked for.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `job` in `language`, written to `out` as it is read, through the
// digitizer's own writers and as the first job of a run writes it: an
// ASCII graphics job's records become the same features, its symbols drawn
// from their kind and size codes; a plotter file's pen paths are drawn
// again as paths, or in ASCII graphics as one line record for each
// segment. Throws ConversionError for a coordinate that plotter units
// cannot hold.
void ConvertJob(JobSource& job, Language language, TextOutput& out);

// One kind of output file of carvelin-convert, told by the name's ending.
class ConversionTarget {
 public:
  virtual ~ConversionTarget() = default;
  // The ending without its dot, in lower case: "hpgl".
  virtual std::string_view extension() const = 0;
  // Writes `job` into the file `name` as it reads it; what the operator
  // should know of it goes to `report`.
  virtual void Write(JobSource& job, const std::string& name, WholeFiles& files,
                     std::ostream& report) const = 0;
};

using ConversionTargets = std::span<const ConversionTarget* const>;

// The digitizer's own languages: .asc, .hpgl and .dmpl.
ConversionTargets LanguageTargets();

// The target among `targets` for an output file's name, its ending in any
// case; null for a name that none of them writes.
const ConversionTarget* FindConversionTarget(std::string_view name, ConversionTargets targets);

// The endings of `targets`, for messages: ".asc, .hpgl or .dmpl".
std::string ConversionExtensions(ConversionTargets targets);
// The same for endings without their dots.
std::string ExtensionList(std::span<const std::string> extensions);

}  // namespace carvelin
