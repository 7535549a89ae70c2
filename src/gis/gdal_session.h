#pragma once

#include <string>

namespace carvelin {

// While one lives, GDAL's drivers are registered and its messages are kept
// from the terminal: a failure becomes one message of ours, and warnings
// are not shown at all. From the first one on, PROJ's network access is
// off and PROJ reads its own installed data alone.
class GdalSession {
 public:
  GdalSession();
  ~GdalSession();
  GdalSession(const GdalSession&) = delete;
  GdalSession& operator=(const GdalSession&) = delete;

  // GDAL's reason for its last failure, after `what`: "cannot create x: ...".
  // A reason of several lines (a database server's) follows on lines of
  // its own, indented, so that the first line is ours alone.
  static std::string Failure(const std::string& what);
  // GDAL's reason for its last failure, as GDAL gives it.
  static std::string Reason();
};

}  // namespace carvelin
