#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companion/picture.h"
#include "view/job_geometry.h"

namespace carvelin {

// What every page is sent, shared between the one thread that reads the
// file and the threads that serve the pages: the job's features as they
// stand (a snapshot of its geometry, only ever added to, until the drawing
// starts over) with the stamps they draw through (FeatureItems), and its
// status (replaced whole). Each page keeps a cursor of what it has been
// sent and is sent only what is new, as server-sent events, the items
// written as JSON only as they are sent:
//
//   event: restart   the drawing starts over (data: {"extent":[x0,y0,x1,y1]},
//                    what the drawing covers as it stands, or {} for none)
//   event: items     a JSON list of items
//   event: status    the status, one JSON object, with the findings of the
//                    job's check as its "findings" once any are published
//   event: attributes the job's attributes (AttributeStore): all of them
//                    to a page that has none or has missed a change, else
//                    each change, one JSON object each
//   event: calibration the job's calibration (CalibrationStore), whole, one
//                    JSON object
class LiveDrawing {
 public:
  // What one look at the file found.
  struct Change {
    bool start_over = false;
    // The job's features now, when they are to be sent.
    std::optional<JobGeometry::Snapshot> features;
    // The items of the stamps that these features are the first to use, in
    // the order of their numbers.
    std::vector<std::string> stamps;
    std::string status;  // a JSON object
    // What the drawing covers with these features, in map inches.
    std::optional<Extent> extent;
  };

  // Where a page stands.
  struct Cursor {
    std::uint64_t drawing = 0;  // which drawing it has; 0 for none yet
    std::size_t features = 0;   // how many of the features it has
    std::size_t stamps = 0;     // how many of the stamps it has
    std::uint64_t status = 0;   // which status it has
    std::uint64_t attributes = 0;  // which version of the attributes it has
    std::uint64_t calibration = 0;  // which version of the calibration it has
  };

  // Adds the change, all at once for every page.
  void Publish(const Change& change);
  // The findings of the job's check, one JSON value: they go to the pages
  // in the status, which a page is sent again.
  void PublishFindings(std::string findings);
  // The attributes at `version`: `whole` all of them, `change` what changed
  // from the version before, or empty when a page is to be sent them whole.
  void PublishAttributes(std::uint64_t version, std::string whole, std::string change);
  // The calibration at `version`, whole.
  void PublishCalibration(std::uint64_t version, std::string whole);
  // Has `listener` called after every change, on the thread that makes it
  // and while the drawing is locked: it is to wake whoever serves the
  // pages, and no more.
  void Listen(std::function<void()> listener);

  // The events that bring `cursor` up to date, at most about `most` bytes
  // of items at a time, and the cursor moved past them; empty when the
  // cursor stands at the end.
  std::string NextEvents(Cursor& cursor, std::size_t most);

 private:
  bool IsNewTo(const Cursor& cursor) const;
  void AppendAttributes(std::string& events, Cursor& cursor) const;
  void AppendStatus(std::string& events) const;
  void AppendItems(std::string& events, Cursor& cursor, std::size_t most) const;

  std::mutex mutex_;
  std::function<void()> listener_;
  std::uint64_t drawing_ = 1;
  JobGeometry::Snapshot features_;
  std::vector<std::string> stamps_;
  std::uint64_t status_revision_ = 0;
  std::string status_;
  std::string findings_;  // none until published
  std::optional<Extent> extent_;
  std::uint64_t attributes_version_ = 0;
  std::string attributes_;
  // The changes since the last whole publication, the first at
  // changes_from_ + 1.
  std::vector<std::string> attribute_changes_;
  std::uint64_t changes_from_ = 0;
  std::uint64_t calibration_version_ = 0;
  std::string calibration_;
};

}  // namespace carvelin
