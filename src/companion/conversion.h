#pragma once

#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/whole_files.h"
#include "readers/feature_count.h"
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

// What an output file holds, for the line that tells the user.
struct OutputSummary {
  std::string format;  // "GeoPackage"
  // What its coordinates are, after the format: "in tablet inches",
  // "in EPSG:32614 (WGS 84 / UTM zone 14N)".
  std::string system;
  FeatureCount features;
  // Lines of their own before it, after the program's name: what became of
  // the job's attributes.
  std::vector<std::string> remarks = {};
};

// "wrote map.gpkg, GeoPackage in tablet inches: 2 lines; 4 vertices"
std::string SummaryLine(const std::string& name, const OutputSummary& summary);

// One kind of output file of carvelin-convert, told by the name's ending.
class ConversionTarget {
 public:
  virtual ~ConversionTarget() = default;
  // The endings without their dot, in lower case, the usual one first:
  // "hpgl", then "plt" and "hpg".
  virtual std::span<const std::string_view> extensions() const = 0;
  std::string_view extension() const { return extensions().front(); }
  // Writes `job` into the file `name` as it reads it; what the operator
  // should know of the work on the way goes to `report`.
  virtual OutputSummary Write(JobSource& job, const std::string& name, WholeFiles& files,
                              std::ostream& report) const = 0;
};

using ConversionTargets = std::span<const ConversionTarget* const>;

// The digitizer's own languages: .asc, .hpgl (.plt, .hpg) and .dmpl (.dmp).
ConversionTargets LanguageTargets();

// The target among `targets` for an output file's name, its ending in any
// case; null for a name that none of them writes.
const ConversionTarget* FindConversionTarget(std::string_view name, ConversionTargets targets);

// The target among `targets` whose usual ending is `extension`: "hpgl".
const ConversionTarget* FindConversionTargetByExtension(std::string_view extension, ConversionTargets targets);

// The endings of `targets`, then `more`, for messages: ".asc, .hpgl (.plt,
// .hpg) or .dmpl (.dmp)".
std::string ConversionExtensions(ConversionTargets targets, std::span<const std::string_view> more = {});
// The same for endings without their dots.
std::string ExtensionList(std::span<const std::string> extensions);

}  // namespace carvelin
