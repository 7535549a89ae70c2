#pragma once

#include <string>
#include <string_view>

namespace carvelin {

// GDAL's files of an output, written through a file system of GDAL's own
// that checks every write, flush and close, and SQLite's (a GeoPackage's)
// through one of SQLite's that does the same. Some drivers (GeoJSON, KML,
// the shapefile's .dbf) go on after a write that failed and report
// nothing, which would put a cut file in the place of a complete one;
// others, and SQLite, report the failure in their own words. The first
// failure is kept, with the system's reason, for the whole output to fail
// with.
class CheckedWrites {
 public:
  // Makes the file system known to GDAL the first time, and SQLite's its
  // default while the object lives; forgets any failure of an earlier
  // output.
  CheckedWrites();
  ~CheckedWrites();
  CheckedWrites(const CheckedWrites&) = delete;
  CheckedWrites& operator=(const CheckedWrites&) = delete;

  // The name under which GDAL's driver `driver` writes the file `path`
  // through the checks: the file's own for a GeoPackage, which SQLite
  // writes past GDAL's file systems.
  static std::string Through(const std::string& path, std::string_view driver);

  // After a failure of a write, a flush or a close, throws FileError:
  // "cannot write NAME: File too large".
  void ThrowFailure(const std::string& name) const;
};

}  // namespace carvelin
