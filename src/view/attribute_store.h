#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/position.h"
#include "platform/kept_file.h"
#include "readers/attributes_file.h"
#include "readers/job_attributes.h"
#include "view/job_follower.h"
#include "view/job_geometry.h"
#include "view/live_drawing.h"
#include "view/told_features.h"

namespace carvelin {

// What one write asks of one feature; a part left out stays as it is.
struct AttributeEdit {
  std::size_t feature = 0;
  std::optional<std::optional<float>> elevation{};  // an inner nothing clears it
  std::optional<std::string> name{};                // "" clears it
  std::optional<bool> withdrawn{};

  bool operator==(const AttributeEdit&) const = default;
};

// How a write was answered: an HTTP status, and {"version":N} or one line
// of text.
struct WriteAnswer {
  int status;
  std::string body;

  bool operator==(const WriteAnswer&) const = default;
};

// The elevations a profile hands out: `start` to the first contour it
// crosses, and to each next one `interval` more.
struct ProfileSteps {
  double start = 0;
  double interval = 0;

  bool operator==(const ProfileSteps&) const = default;
};

// The writes a page or a script makes, each based on the version of the
// attributes it saw.
class AttributeWrites {
 public:
  virtual ~AttributeWrites() = default;
  virtual WriteAnswer Set(std::uint64_t version, const std::vector<AttributeEdit>& edits) = 0;
  virtual WriteAnswer Undo(std::uint64_t version) = 0;
  virtual WriteAnswer Redo(std::uint64_t version) = 0;
  // The contours that the line from `from` to `to` (tablet inches) crosses,
  // in the order crossed, each given its elevation of `steps` as one
  // change; without `steps` only which they are, nothing changed.
  virtual WriteAnswer Profile(std::uint64_t version, Position from, Position to,
                              const std::optional<ProfileSteps>& steps) = 0;
};

// What the job's features have set, as the attributes stand now.
class CurrentAttributes {
 public:
  virtual ~CurrentAttributes() = default;
  // Another number after every change.
  virtual std::uint64_t version() const = 0;
  // Every feature with something set, by its number from 1.
  virtual std::map<std::size_t, FeatureAttributes> Current() const = 0;
};

// The attributes of the job the view follows: the rows of its attributes
// file, each put to its feature as the feature is read (JobAttributes, so
// that a row of a replaced job goes to no other feature), and the writes
// of the pages, each of which replaces the file whole before it is
// answered. The changes, and their undoing and redoing, are kept while the
// view runs, until the job starts over (its features are others then). Every change is published to the pages (LiveDrawing) as one
// JSON object:
//
//   {"version":7,"whole":false,"readOnly":false,"notice":null,
//    "rows":[{"feature":3,"elevation":120.5,"name":"","withdrawn":false}]}
//
// "whole" says that the rows are all the features with something set, not
// only those changed; a row with nothing set is a feature cleared.
// "readOnly" is true when this view may not change the file (another view
// keeps it, or it cannot be read), "notice" the line that says why, or that
// the file does not match the job.
//
// A file whose rows do not match the job (the job replaced or started over
// under its name) is moved aside, never replaced, before the job's first
// attribute is written.
class AttributeStore : public AttributeWrites, public FeatureObserver, public CurrentAttributes {
 public:
  using Say = std::function<void(const std::string& line)>;
  using RowsTaker = std::function<void(const std::vector<AttributeRow>& rows)>;

  // `file` is the attributes file of the job `job_name`, known as
  // `file_name`, whose features `geometry` holds (a feature's key and a
  // profile's contours are read from it); `say` prints a line for the
  // operator; `take_rows`, if any, is handed the rows the file holds
  // whenever it is read or written, under the store's lock.
  AttributeStore(KeptFile& file, std::string file_name, std::string job_name, const JobGeometry& geometry,
                 LiveDrawing& drawing, Say say, RowsTaker take_rows = nullptr);

  // Claims and reads the file, and publishes what it holds.
  void Open();

  void StartOver() override;
  void Add(const JobFeature& feature) override;
  void Flush() override;

  WriteAnswer Set(std::uint64_t version, const std::vector<AttributeEdit>& edits) override;
  WriteAnswer Undo(std::uint64_t version) override;
  WriteAnswer Redo(std::uint64_t version) override;
  // Withdrawn contours are not crossed. A contour crossed twice or more
  // gets the value of its first crossing, once. Answers
  //   {"version":8,"contours":[{"feature":8,"elevation":130,"crossings":1},...]}
  // in the order crossed ("elevation" only with `steps`).
  WriteAnswer Profile(std::uint64_t version, Position from, Position to,
                      const std::optional<ProfileSteps>& steps) override;

  std::uint64_t version() const override;
  std::map<std::size_t, FeatureAttributes> Current() const override;

 private:
  struct Step {
    std::size_t feature;
    FeatureAttributes before;
    FeatureAttributes after;
  };
  using Change = std::vector<Step>;

  WriteAnswer SetLocked(std::uint64_t version, const std::vector<AttributeEdit>& edits);
  // Why no write can be made at `version`, or nothing.
  std::optional<WriteAnswer> Refusal(std::uint64_t version) const;
  // Puts `change` in place (forward, or back), on the disk first.
  WriteAnswer Make(const Change& change, bool forward);
  WriteAnswer Replay(std::uint64_t version, std::vector<Change>& from, std::vector<Change>& to, bool forward,
                     std::string_view nothing);
  // The rows the file is to hold with `current`.
  std::vector<AttributeRow> RowsOf(const std::map<std::size_t, FeatureAttributes>& current) const;
  void Publish(bool whole);
  std::string Json(bool whole) const;
  void Notice(std::string line);

  KeptFile& file_;
  std::string file_name_;
  std::string job_name_;
  LiveDrawing& drawing_;
  Say say_;
  RowsTaker take_rows_;

  mutable std::mutex mutex_;
  // The rows as the file holds them, and those the job has met so far.
  std::vector<AttributeRow> file_rows_;
  std::set<std::size_t> row_features_;
  JobAttributes matcher_;
  ToldFeatures features_;  // of the job so far, from 1
  std::map<std::size_t, FeatureAttributes> current_;
  std::set<std::size_t> changed_;
  bool whole_ = true;
  bool stale_ = false;
  std::optional<std::string> read_only_;
  std::optional<std::string> notice_;
  std::uint64_t version_ = 0;
  std::vector<Change> undo_;
  std::vector<Change> redo_;
};

}  // namespace carvelin
