#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/feature_count.h"
#include "readers/job.h"
#include "readers/read_error.h"

namespace carvelin {

class LanguageReader;

// Reads a job file piece by piece, as it is written: a whole file fed at
// once, or the new bytes of a growing file each time they come. Features
// and errors do not depend on where the pieces are cut.
class JobStream {
 public:
  JobStream();
  ~JobStream();
  JobStream(JobStream&&) noexcept;
  JobStream& operator=(JobStream&&) noexcept;

  // Takes the next bytes of the file (the first call gets its beginning).
  // Hands each feature these bytes complete to `sink`, in file order, and
  // keeps a record that is not complete yet for the next call: a plotter
  // pen path is complete when the pen lifts (or at the trailer), a
  // definition block when its block ends. Throws ReadError (line or byte,
  // and the reason) when the file is not well formed; after that the
  // stream throws the same error again and reads no more.
  void Feed(std::string_view bytes, const FeatureSink& sink);
  // The file ends after the bytes fed: hands on the pen path that is still
  // down, and leaves out a record that the file cuts short. Throws
  // ReadError for an empty file, or for one whose end shows it is not well
  // formed.
  void Finish(const FeatureSink& sink);
  // Hands on the plotter pen path that is still down, as far as the bytes
  // fed draw it, and goes on reading: a view of a growing file shows it
  // before the pen lifts, when Feed hands it on whole. Nothing when the pen
  // is up, in ASCII graphics, or after an error.
  void PenStillDown(const FeatureSink& sink) const;

  std::optional<Language> language() const { return language_; }  // known once the first bytes came
  bool ended() const;  // the end record (or plotter trailer) was read
  // The features handed on so far, by kind; definition blocks, which only
  // draw the symbols, do not count.
  const FeatureCount& count() const { return count_; }
  // After Finish, for a file that did not end: "the job did not end (no
  // end record \"EOF\"): 12 features read", with "; the record cut short at
  // the end is left out" when one was. Empty for a job that ended.
  std::string EndWarning() const;

 private:
  // Hands on what `bytes` complete; returns how many it took.
  std::size_t Read(std::string_view bytes, bool at_end, const FeatureSink& sink);
  // `sink`, counting the features it is handed.
  FeatureSink Counted(const FeatureSink& sink);
  // Whether `bytes` tell the language yet; starts its reader when they do.
  bool Detect(std::string_view bytes, bool at_end);

  std::optional<Language> language_;
  std::unique_ptr<LanguageReader> reader_;
  std::string pending_;  // bytes fed and not yet taken
  FeatureCount count_;
  bool cut_short_ = false;
  std::optional<ReadError> failure_;
};

}  // namespace carvelin
