#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/job_check.h"
#include "geometry/map_point.h"
#include "readers/attributes_file.h"
#include "view/job_geometry.h"
#include "view/live_drawing.h"

namespace carvelin {

// The findings of carvelin-convert --check on the job as the view has read
// it, with the rows of its attributes file as the file holds them, given
// to the pages as the status's "findings" (LiveDrawing::PublishFindings):
//
//   {"lines":["contour 2 crosses contour 3 at 6,6",...,"2 contours checked, ..."],
//    "crossings":[[6,6]],"clean":false}
//
// or null until the job's language is known. A page lists the first
// kListed findings and rings the crossings among them, then a line says
// how many more there are ("and 249000 more: carvelin-convert --check lists
// them all"): a page of a large job that has no elevations yet is not
// sent them all with every status. The check of a large job
// takes a while, and runs apart from the reading and the pages: Serve(),
// on a thread of its own, checks again when the features or the rows have
// changed, never two checks at once and each no sooner after the last than
// the last took (and kLeastPause at least), so that a job that grows or
// whose attributes change fast is checked every so often, not at every
// look, and the findings may lag behind the drawing by that much.
class LiveFindings {
 public:
  // The job's features are those of `geometry`; `attributes_name` is the
  // attributes file's name, as the findings give it.
  LiveFindings(LiveDrawing& drawing, const JobGeometry& geometry, std::string attributes_name);

  // From the thread that reads the job, once `geometry` has what it tells
  // of: it starts over, and what was read so far is to be checked (its
  // language known).
  void StartOver();
  void Changed();
  // The rows the attributes file holds now; from any thread.
  void SetRows(const std::vector<AttributeRow>& rows);

  // Checks what changed since the last check, if anything, and publishes
  // the findings; whether it checked. From one thread at a time.
  bool CheckOnce();
  // Checks as things change, until Stop().
  void Serve();
  void Stop();

  static constexpr std::chrono::milliseconds kLeastPause{100};
  static constexpr std::size_t kListed = 1000;

 private:
  // The vertices of the features of the snapshot checked last, which
  // stand for as long as it is kept.
  struct Checked : LastingVertices {
    std::span<const MapPoint> Of(std::size_t feature) const override { return job[feature - 1].points; }
    JobGeometry::Snapshot job;
  };

  LiveDrawing& drawing_;
  const JobGeometry& geometry_;
  std::string attributes_name_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  // Whether the job as read so far is to be checked (its language known),
  // and whether it has changed since the last check.
  bool checkable_ = false;
  bool to_check_ = false;
  // Which start of the job the findings are to be of: a check that began
  // before the job started over publishes nothing. Once it has started
  // over, the check of the job before is let go, and the features it kept.
  std::uint64_t start_ = 0;
  bool started_over_ = false;
  std::optional<std::vector<AttributeRow>> rows_;
  bool rows_changed_ = false;

  // CheckOnce's own: the job as it last checked it, and its check of the
  // job's features so far (kept to check the job's next features).
  Checked checked_;
  std::optional<JobCheck> check_;
};

}  // namespace carvelin
