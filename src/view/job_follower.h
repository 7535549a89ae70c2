#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/watched_file.h"
#include "readers/job_stream.h"
#include "view/feature_items.h"
#include "view/job_geometry.h"
#include "view/live_drawing.h"
#include "view/live_findings.h"

namespace carvelin {

// What is told of the features of a job as it is read.
class FeatureObserver {
 public:
  virtual ~FeatureObserver() = default;
  // The job starts over: its features are others from now on.
  virtual void StartOver() = 0;
  virtual void Add(const JobFeature& feature) = 0;
  // The features so far are all told: a good time to tell the pages.
  virtual void Flush() = 0;
};

// Follows a job's file while the digitizer writes it and keeps the live
// drawing up to date: each look reads only the bytes that are new since the
// last one, and the drawing gains the features they complete. A file that
// is emptied, shorter than what was read, replaced by another file (a new
// job), or begins or ends where it was read otherwise than it did, is read
// again from its start, and the drawing starts over. A file that goes away leaves its drawing as it
// was, and the status says so, as it says when the file's directory goes
// the same way. A file that is not well formed, or cannot
// be read, leaves the drawing as far as it went, with the message in the
// status; a new file under the name, or the same one read again from its
// start, goes on from there.
//
// The status, one JSON object:
//   {"file":"Carvelin.asc","present":true,"directory":true,"language":"HPGL","ended":false,
//    "counts":{"line":2,"contour":0,"well symbol":1,"point marker":0,"pen path":0},
//    "modified":1700000000123,"error":null,"drawing":[]}
// "directory" is false while the directory of the file's name is gone.
// "language" is null until the file's first bytes tell it, "modified" (the
// file's last change, in milliseconds since 1970) null while no file was
// found, "error" the one-line message of a file that cannot be read.
// "drawing" holds the item of a plotter's pen path whose pen is still down
// (the digitizer has written all of a line or contour, but the pen lifts
// only with the next feature): the page shows it as the newest feature,
// and the counts hold it. The findings of the job's check (LiveFindings)
// go to the pages with the status.
class JobFollower {
 public:
  // `shown_name` is the file's name as the status shows it; every feature
  // goes into `geometry`, and then `observer` and `findings`, if any, are
  // told of it.
  JobFollower(WatchedFile& file, std::string shown_name, JobGeometry& geometry, LiveDrawing& drawing,
              FeatureObserver* observer = nullptr, LiveFindings* findings = nullptr);

  // Looks at the file once and publishes what changed.
  void Look();
  // Whether the file's directory stood at the last look.
  bool directory_present() const { return directory_present_; }

  // How many bytes one read takes at most: a large file reaches the pages
  // piece by piece while it is read.
  static constexpr std::size_t kReadPiece = 1 << 20;
  // How much of the file's beginning, and of what was read last before
  // where the reading stands, is compared at every look: a file cut short
  // and written on again as far keeps its beginning, not its bytes there.
  static constexpr std::size_t kBeginningKept = 4096;
  static constexpr std::size_t kEndKept = 4096;

 private:
  bool IsAnotherFile(OpenedFile& file, const FileStatus& status);
  void StartOver(LiveDrawing::Change& change);
  // Reads up to `size`, publishing piece by piece.
  void ReadUpTo(OpenedFile& file, std::uint64_t size, LiveDrawing::Change& change);
  void Publish(LiveDrawing::Change& change);
  std::string Status() const;

  WatchedFile& file_;
  std::string shown_name_;
  JobGeometry& geometry_;
  LiveDrawing& drawing_;
  FeatureObserver* observer_;
  LiveFindings* findings_;

  bool present_ = false;
  bool directory_present_ = true;
  std::optional<FileIdentity> identity_;
  std::optional<std::chrono::system_clock::time_point> modified_;
  std::uint64_t offset_ = 0;
  std::string beginning_;
  std::string end_;
  JobStream stream_;
  std::optional<FeatureItems> items_{std::in_place};
  // The reader's message: the file reads no further until it starts over.
  std::optional<std::string> read_error_;
  // Why the file cannot be opened or read now; gone at the next good look.
  std::optional<std::string> access_error_;
  // The item of the pen path still down.
  std::optional<std::string> still_drawn_;
  // Whether features were read, or the language became known, since the
  // findings were last told to check again.
  bool unchecked_ = true;
};

}  // namespace carvelin
